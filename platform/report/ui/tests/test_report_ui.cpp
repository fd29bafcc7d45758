/*
 * Drives the report preview, the template designer and the parameter, input-form and export
 * dialogs through real Qt widgets and checks what they show and store. Tests that need data start
 * from Fixture, whose engine reads clients from an in-memory table; the engine prepares a document
 * for a preview, or a designer edits the engine's template in place. A modal box blocks the call
 * that opens it, so the helpers that answer boxes queue a timer and must be called before that
 * call. Results are read back from widgets found by object name, from the engine's template, or
 * from the texts and items of the prepared document.
 */
#include "report/PreparedReport.h"
#include "report/ReportEngine.h"
#include "report/ui/ExportDialogs.h"
#include "report/ui/ReportDesigner.h"
#include "report/ui/ReportDialogForm.h"
#include "report/ui/ReportParametersDialog.h"
#include "report/ui/ReportPreview.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace brindova::report;

namespace {

// Answers the next modal box (message or question) with its default button.
void closeNextModal(QStringList* texts = nullptr) {
    // The shot must be queued before the call that opens the box: the box runs its own event loop,
    // and that loop fires the timer while the call is still blocked. The list behind `texts` has
    // to live until then.
    QTimer::singleShot(0, [texts] {
        // With no modal widget up when the timer fires, the shot is spent and nothing is noted, so
        // a test that expects a message sees an empty list.
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Qt gives the text label of a QMessageBox this object name. A modal widget without
            // such a label is closed all the same, only its text is not noted.
            if (texts)
                if (auto* label = w->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                    texts->append(label->text());
            // Closing ends the box's event loop, which lets the blocked call return to the test.
            w->close();
        }
    });
}

// Tests address this layout by index: bands[0] is Title with the text Head, bands[1] is Rows with
// the text Client. The query must stay equal to the one Fixture registers, and "Page1" is the name
// that the XML tests replace, so a change here reaches many expectations.
const char* kTemplate = R"x(<report>
  <dataset name="Sales"><sql>select * from DOC_EXP</sql></dataset>
  <page name="Page1">
    <band type="reportTitle" name="Title" height="30"><text name="Head" width="400" height="30">Документ [Код_Документа]</text></band>
    <band type="masterData" name="Rows" dataset="Sales" height="20"><text name="Client" width="300" height="20">[Sales.CLIENT]</text></band>
  </page>
</report>)x";

// An engine ready to prepare kTemplate. The engine is handed the address of `source`, which is
// declared first and therefore destroyed after it.
struct Fixture {
    MemoryDataSource source;
    ReportEngine engine;
    // Three rows fit on one page; tests about paging, searching or the outline ask for 200, which
    // takes more than two pages.
    Fixture(int rows = 3) {
        QueryResult r;
        r.columns = {QStringLiteral("CLIENT")};
        // Counting from 1 makes the text agree with the row's number, so 200 rows give "Клиент 1"
        // to "Клиент 200".
        for (int i = 1; i <= rows; ++i)
            r.rows.append({QStringLiteral("Клиент %1").arg(i)});
        // The table is registered under the query's text, which has to match the dataset's sql in
        // the template character for character.
        source.addTable(QStringLiteral("select * from DOC_EXP"), r);
        engine.setDataSource(&source);
        // Both categories are added with a leading blank, while the variable below names its
        // category without one. The designer test expects the variable under a parent shown as
        // "Контекст", without the blank.
        engine.variables().addCategory(QStringLiteral(" Общие"));
        engine.variables().addCategory(QStringLiteral(" Контекст"));
        // The number shows up in prepared texts: "Номер: [Код_Документа]" prints as "Номер: 15".
        engine.variables().set(QStringLiteral("Код_Документа"), 15, QStringLiteral("Контекст"));
        // The last argument holds the call form and its explanation, divided by a slash. The pick
        // list entry is looked up by the part before the slash, "Пропись(<Число>)".
        engine.addFunction(QStringLiteral("function Пропись(Value:integer):string"),
                           QStringLiteral("Дополнительные функции"),
                           QStringLiteral("Пропись(<Число>)/Возвращает Число прописью"));
        engine.loadTemplate(QString::fromUtf8(kTemplate));
    }
};

// Walks the whole tree, parents before their children, and returns the first item whose first
// column starts with the prefix, or null. The tree owns the item, so tests look it up again after
// an edit instead of keeping it.
QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& prefix) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(prefix))
            return *it;
    return nullptr;
}

// The designer's property row whose caption starts so; -1 when it shows none.
int propertyRow(ReportDesigner& designer, const QString& caption) {
    QTableWidget* props = designer.propertyTable();
    // Matching the start is enough because a caption may go on with a list of accepted values:
    // "Вид штрихкода" finds the row whose caption also mentions pdf417. Where two captions share a
    // start, the upper row wins.
    for (int r = 0; r < props->rowCount(); ++r)
        if (props->item(r, 0)->text().startsWith(caption))
            return r;
    return -1;
}

TEST(ReportPreview, NavigatesPagesAndZooms) {
    Fixture f(200);
    ReportPreview preview;
    preview.resize(800, 600);
    preview.show();
    preview.setDocument(f.engine.prepare());
    // At least three pages are needed, so that page 2 is neither the first nor the last.
    ASSERT_GT(preview.pageCount(), 2);
    EXPECT_EQ(preview.currentPage(), 1);
    preview.setCurrentPage(2);
    EXPECT_EQ(preview.currentPage(), 2);
    // Page numbers count from 1 and are clamped, not refused: 1000 becomes the last page and -3
    // becomes page 1.
    preview.setCurrentPage(1000);
    EXPECT_EQ(preview.currentPage(), preview.pageCount());
    preview.setCurrentPage(-3);
    EXPECT_EQ(preview.currentPage(), 1);

    auto* view = preview.findChild<ReportPageView*>();
    ASSERT_NE(view, nullptr);
    preview.setZoom(1.0);
    const QSize at100 = view->size();
    preview.setZoom(2.0);
    // Only the width without a fixed 24 pixels doubles with the zoom. A view 824 wide at 1.0 has
    // 800 that scale, so 1624 is expected at 2.0; the tolerance of 2 takes up rounding.
    EXPECT_NEAR(view->width() - 24, 2 * (at100.width() - 24), 2);
    // Page width: the page fills the visible width of the scroll area.
    preview.setZoomMode(ReportPreview::ZoomMode::PageWidth);
    auto* scroll = preview.findChild<QScrollArea*>();
    // The two bounds together mean no sideways scrolling and less than 40 pixels left unused: with
    // a viewport of 780 the view may be 741 to 780 wide.
    EXPECT_LE(view->width(), scroll->viewport()->width());
    EXPECT_GT(view->width(), scroll->viewport()->width() - 40);
}

TEST(ReportPreview, EmptyDocumentHasNoPage) {
    ReportPreview preview;
    preview.setDocument(ReportDocument{});
    // Zero stands for "no page", since real pages start at 1. Asking for page 1 must not move an
    // empty preview off zero.
    EXPECT_EQ(preview.currentPage(), 0);
    preview.setCurrentPage(1);
    EXPECT_EQ(preview.currentPage(), 0);
}

// A preview whose file dialogs answer with the given file.
void answerFiles(ReportPreview& preview, const QString& file) {
    // The path is captured by value, so the handler does not depend on the caller's string. The
    // same answer serves for opening and saving, whatever title, suggestion or filter is passed.
    preview.setFileDialog(
        [file](bool, const QString&, const QString&, const QString&) { return file; });
}

TEST(ReportPreview, ExportsToEveryFormatAndRepeatsTheLastOne) {
    Fixture f(200);
    ReportPreview preview;
    preview.setTitle(QStringLiteral("Продажи"));
    preview.setDocument(f.engine.prepare());
    QStringList captions;
    // The separators of the menu carry no format, so they are left out of the comparison.
    for (QAction* a : preview.exportMenu()->actions())
        if (!a->isSeparator())
            captions << a->text();
    QStringList expected;
    // The expected list is built from exportFormats(), so a new format has to appear in the menu
    // too, in the same order and before the mail entry.
    for (const ExportFormatInfo& info : exportFormats())
        expected << info.caption + QStringLiteral("…");
    expected << QStringLiteral("Отправить по почте…");
    EXPECT_EQ(captions, expected);

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("строки.csv"));
    ExportOptions options = defaultExportOptions(ExportFormat::Csv);
    // Limiting the first export to page 2 makes the quick export below distinguishable: if it kept
    // the range, it could not hold both the first and the last client.
    options.fromPage = options.toPage = 2;
    ASSERT_TRUE(preview.exportFile(ExportFormat::Csv, options, csv));
    // The remembered format is read through the class and not through this preview, so it is
    // shared state that outlives the object and carries over between tests.
    EXPECT_EQ(ReportPreview::quickExportFormat(), ExportFormat::Csv);
    EXPECT_EQ(preview.quickExportAction()->text(), QStringLiteral("В CSV"));
    // The quick export writes the same format with the same options, for every page.
    const QString quick = dir.filePath(QStringLiteral("быстро"));
    answerFiles(preview, quick);
    ASSERT_TRUE(preview.quickExport());
    // The dialog answered with a name without an extension; the export appends the one of its
    // format.
    QFile file(quick + QStringLiteral(".csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(file.readAll());
    // The line end is part of the search, because "Клиент 1" alone would also match "Клиент 10" or
    // "Клиент 100". Finding the first and the last row shows that the page range was dropped.
    EXPECT_TRUE(all.contains(QStringLiteral("Клиент 1\r\n")));
    EXPECT_TRUE(all.contains(QStringLiteral("Клиент 200\r\n")));
    // A bad target is a message, not an exception.
    QStringList messages;
    closeNextModal(&messages);
    EXPECT_FALSE(
        preview.exportFile(ExportFormat::Pdf, {}, QStringLiteral("/nonexistent-dir/x.pdf")));
    EXPECT_EQ(messages.size(), 1);
    // A failed export does not become the remembered one: it is still CSV after the PDF attempt.
    EXPECT_EQ(ReportPreview::quickExportFormat(), ExportFormat::Csv);
}

// Accepts the next options dialog as it stands, or picks `format` in it first.
void acceptNextOptions(int format = -1) {
    // Like the box helpers, this has to be queued before the action that opens the dialog, since
    // the dialog blocks the caller.
    QTimer::singleShot(0, [format] {
        auto* dialog = qobject_cast<ExportOptionsDialog*>(QApplication::activeModalWidget());
        // An ASSERT inside a lambda ends only the lambda; the test body carries on and the failure
        // is recorded.
        ASSERT_NE(dialog, nullptr);
        // The default of -1 keeps the dialog's own choice. Otherwise the entry is found by the
        // format's number stored as item data, not by its position in the box.
        if (format >= 0) {
            auto* box = dialog->findChild<QComboBox*>(QStringLiteral("format"));
            box->setCurrentIndex(box->findData(format));
        }
        dialog->accept();
    });
}

TEST(ReportPreview, TheExportMenuAsksTheOptionsThenTheFile) {
    Fixture f(200);
    ReportPreview preview;
    preview.setDocument(f.engine.prepare());
    QTemporaryDir dir;
    QString asked;
    // The handler notes what it was asked and answers without an extension, so the test sees both
    // the suggestion and how the answer is completed.
    preview.setFileDialog(
        [&](bool save, const QString&, const QString& suggested, const QString& filter) {
            EXPECT_TRUE(save);
            asked = suggested + QLatin1Char('|') + filter;
            return dir.filePath(QStringLiteral("книга"));
        });
    preview.setTitle(QStringLiteral("Продажи: март"));
    QAction* xlsx = nullptr;
    // The caption is matched by its start because menu entries end in an ellipsis.
    for (QAction* a : preview.exportMenu()->actions())
        if (a->text().startsWith(QStringLiteral("Книга Excel")))
            xlsx = a;
    ASSERT_NE(xlsx, nullptr);
    // Only the options dialog needs a queued answer; the file question that follows goes to the
    // handler set above and opens no window.
    acceptNextOptions();
    xlsx->trigger();
    // The suggested name comes from the title, with the colon, which file names cannot hold on
    // every platform, turned into a dash: "Продажи: март" gives "Продажи- март.xlsx".
    EXPECT_EQ(asked, QStringLiteral("Продажи- март.xlsx|Книга Excel (*.xlsx)"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("книга.xlsx"))));
    EXPECT_EQ(preview.quickExportAction()->text(), QStringLiteral("В XLSX"));
}

#ifdef Q_OS_UNIX
// "Экспорт" without a pointer: Tab reaches it from the tool bar's other controls, and a screen
// reader finds it a menu button whose action opens the menu, its formats readable as items.
TEST(ReportPreview, TheExportButtonOpensItsMenuFromTheKeyboardAndAssistiveTechnology) {
    Fixture f;
    ReportPreview preview;
    preview.setDocument(f.engine.prepare());
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QToolButton* button = preview.exportButton();
    ASSERT_NE(button, nullptr);
    // The policy is checked separately because the focus chain walked below also passes through
    // widgets that Tab skips.
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
    bool reached = false;
    QWidget* w = &preview;
    // The focus chain is a ring, so a walk for a button that is not on it would never end; 40
    // steps is the limit.
    for (int i = 0; i < 40 && !reached; ++i) {
        w = w->nextInFocusChain();
        reached = w == button;
    }
    EXPECT_TRUE(reached);

    // Qt's accessibility cache owns the interface, so the test must not delete it.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Экспорт"));
    ASSERT_EQ(iface->childCount(), 1);
    // The tree a screen reader walks is button, then menu, then entries: child 0 of the button is
    // the menu, and child 0 of the menu is its first format.
    EXPECT_EQ(iface->child(0)->object(), preview.exportMenu());
    EXPECT_EQ(iface->child(0)->child(0)->text(QAccessible::Name), QStringLiteral("Документ PDF…"));
    // No helper is queued here, so the action has to return with the menu still open; a blocking
    // menu would stop the test at this line.
    iface->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(preview.exportMenu()->isVisible());
    // Hidden by hand, so that an open popup does not stay behind for the tests that follow.
    preview.exportMenu()->hide();
}

TEST(ReportPreview, MailsTheExportedFile) {
    Fixture f(200);
    ReportPreview preview;
    preview.setTitle(QStringLiteral("Смена"));
    preview.setDocument(f.engine.prepare());
    QTemporaryDir dir;
    const QString mailer = dir.filePath(QStringLiteral("mailer"));
    QFile script(mailer);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // A shell script plays the mail program: it ignores its arguments and exits with 0, which the
    // preview has to count as sent.
    script.write("#!/bin/sh\nexit 0\n");
    // Closing writes the buffer out, and it has to come before the start as well: Linux refuses to
    // execute a file that is still open for writing.
    script.close();
    // A newly created file has no execute permission, and without it the script could not be
    // started.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    preview.setMailProgram(mailer);
    QSignalSpy sent(&preview, &ReportPreview::mailSent);
    acceptNextOptions(int(ExportFormat::Csv));
    preview.mail();
    // The signal may already have come during mail(), and wait() only notices later ones, so the
    // count is looked at first. Ten seconds bound the wait.
    ASSERT_TRUE(sent.count() > 0 || sent.wait(10000));
    // The first argument of the first signal is the path of the attachment, named after the
    // preview's title with the extension of the format picked in the dialog.
    const QString file = sent.front().front().toString();
    EXPECT_TRUE(file.endsWith(QStringLiteral("/Смена.csv"))) << file.toStdString();
    QFile attached(file);
    ASSERT_TRUE(attached.open(QIODevice::ReadOnly));
    // The last client is in the file, so the attachment reaches to the end of the report. The file
    // also has to exist still after the mail program has finished.
    EXPECT_TRUE(QString::fromUtf8(attached.readAll()).contains(QStringLiteral("Клиент 200")));

    // Without a mail program the user is told so.
    preview.setMailProgram(dir.filePath(QStringLiteral("нет")));
    QSignalSpy failed(&preview, &ReportPreview::mailFailed);
    QStringList messages;
    acceptNextOptions();
    // The delay lets the options dialog be accepted first; a closer fired at once could hit that
    // dialog instead of the message. The box's text is not checked, the reason is read from the
    // mailFailed signal.
    QTimer::singleShot(200, [&] { closeNextModal(&messages); });
    preview.mail();
    ASSERT_TRUE(failed.count() > 0 || failed.wait(10000));
    EXPECT_TRUE(failed.front().front().toString().contains(QStringLiteral("не настроена")));
}
#endif

TEST(ReportPreview, SavesAndOpensThePreparedReport) {
    Fixture f(200);
    ReportPreview preview;
    preview.setDocument(f.engine.prepare());
    // The preparer lays the report out again for a given page setup, and having one is what
    // enables the page setup action. It calls the fixture's engine by reference, so the fixture
    // must outlive its use.
    preview.setPreparer([&](const PageSetup& s) { return f.engine.prepare({}, s); }, PageSetup{});
    EXPECT_TRUE(preview.pageSetupAction()->isEnabled());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("смена"));
    answerFiles(preview, file);
    ASSERT_TRUE(preview.saveReport());
    // The file was chosen without an extension, so saving has to append ".bprep".
    const QString saved = file + QStringLiteral(".bprep");
    ASSERT_TRUE(QFile::exists(saved));

    ReportPreview other;
    answerFiles(other, saved);
    ASSERT_TRUE(other.openReport());
    ASSERT_EQ(other.pageCount(), preview.pageCount());
    // Pages are compared by their texts in order, which shows that content and paging survive the
    // round trip; positions and fonts are not compared here.
    for (int p = 0; p < preview.pageCount(); ++p)
        EXPECT_EQ(other.document().pages[size_t(p)].texts(),
                  preview.document().pages[size_t(p)].texts());
    // A report from a file cannot be laid out again.
    EXPECT_FALSE(other.pageSetupAction()->isEnabled());

    QFile bad(dir.filePath(QStringLiteral("bad.bprep")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The length is given because the data holds zero bytes, at which a plain string write would
    // stop: 8 letters, 4 bytes and the 7 letters of "garbage" make 19.
    bad.write("BRNDPREP\x01\0\0\0garbage", 19);
    bad.close();
    answerFiles(other, bad.fileName());
    QStringList messages;
    closeNextModal(&messages);
    EXPECT_FALSE(other.openReport());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("поврежден")));
    EXPECT_EQ(other.pageCount(), preview.pageCount()) << "the open report stays";
}

TEST(ReportPreview, FindsTextOnEveryPageAndMarksIt) {
    Fixture f(200);
    ReportPreview preview;
    preview.resize(800, 600);
    preview.show();
    preview.setDocument(f.engine.prepare());
    preview.showFind();
    // Setting the text is enough to start the search, without Enter, and lower case finds "Клиент"
    // too.
    preview.findEdit()->setText(QStringLiteral("клиент 15"));
    // Клиент 15 and 150..159.
    ASSERT_EQ(preview.matches().size(), 11u);
    // The index counts from 0 while the status label counts from 1, so index 0 of 11 matches reads
    // "1 из 11".
    EXPECT_EQ(preview.currentMatch(), 0);
    EXPECT_EQ(preview.findStatus()->text(), QStringLiteral("1 из 11"));
    // Checks that page and mark agree with the current match and returns the matched text. A
    // match's page counts from 1 and its item from 0, hence the `m.page - 1` when indexing the
    // document.
    auto shown = [&] {
        const TextMatch& m = preview.matches()[size_t(preview.currentMatch())];
        EXPECT_EQ(preview.currentPage(), m.page);
        EXPECT_EQ(preview.pageView()->currentMark(),
                  preview.document().pages[size_t(m.page - 1)].items[size_t(m.item)].rect);
        return preview.document().pages[size_t(m.page - 1)].items[size_t(m.item)].text;
    };
    EXPECT_EQ(shown(), QStringLiteral("Клиент 15"));
    preview.findNext();
    EXPECT_EQ(shown(), QStringLiteral("Клиент 150"));
    // "Клиент 150" lies beyond the first page, so stepping to a match also has to turn the page.
    EXPECT_GT(preview.currentPage(), 1);
    // The other matches of the page are marked too.
    EXPECT_FALSE(preview.pageView()->marks().empty());
    // The current match is the second of 11: one step back reaches "Клиент 15", and the next wraps
    // round to the last, "Клиент 159".
    preview.findPrevious();
    preview.findPrevious();
    EXPECT_EQ(shown(), QStringLiteral("Клиент 159")) << "backwards from the first is the last";
    preview.findEdit()->setText(QStringLiteral("нет такого"));
    EXPECT_TRUE(preview.matches().empty());
    EXPECT_EQ(preview.findStatus()->text(), QStringLiteral("Не найдено"));
    // A search without matches has to clear the mark of the search before it, or the old rectangle
    // would stay on the page.
    EXPECT_TRUE(preview.pageView()->currentMark().isNull());
}

// "Найти" reaches the cells of a cross-tab, marking the cell, and the title of a chart.
TEST(ReportPreview, FindsCrossTabCellsAndChartTitles) {
    Fixture f(3);
    // The template is replaced, but the engine keeps its data source, so the dataset must use the
    // registered query again even though it is now called D.
    f.engine.loadTemplate(QStringLiteral(
        "<report><dataset name=\"D\"><sql>select * from DOC_EXP</sql></dataset><page>"
        "<band type=\"summary\" name=\"S\" height=\"220\">"
        "<crosstab name=\"X\" width=\"1\" height=\"1\" dataset=\"D\" rows=\"D.CLIENT\" "
        "function=\"count\">Клиенты</crosstab>"
        "<chart name=\"C\" left=\"300\" width=\"300\" height=\"200\" dataset=\"D\" "
        "category=\"D.CLIENT\" function=\"count\">Визиты клиентов</chart>"
        "</band></page></report>"));
    ReportPreview preview;
    preview.resize(800, 600);
    preview.show();
    preview.setDocument(f.engine.prepare());
    preview.showFind();
    preview.findEdit()->setText(QStringLiteral("клиент 2"));
    // The chart takes the same clients as its categories, yet just one match is expected: the cell
    // of the cross-tab.
    ASSERT_EQ(preview.matches().size(), 1u);
    // Copied, because the next search replaces the list of matches.
    const TextMatch m = preview.matches()[0];
    const DocItem& table = preview.document().pages[0].items[size_t(m.item)];
    ASSERT_EQ(table.type, ReportObject::Type::CrossTab);
    // For a hit in a cross-tab, `item` finds the table in the page and `cell` finds the cell
    // within the table, so the mark covers the cell and not the whole table.
    ASSERT_GE(m.cell, 0);
    EXPECT_EQ(table.cells[size_t(m.cell)].text, QStringLiteral("Клиент 2"));
    EXPECT_EQ(preview.pageView()->currentMark(), table.cells[size_t(m.cell)].rect);
    preview.findEdit()->setText(QStringLiteral("визиты"));
    ASSERT_EQ(preview.matches().size(), 1u);
    EXPECT_EQ(preview.document().pages[0].items[size_t(preview.matches()[0].item)].type,
              ReportObject::Type::Chart);
    EXPECT_EQ(preview.findStatus()->text(), QStringLiteral("1 из 1"));
}

TEST(ReportPreview, OutlineGoesToThePageOfItsEntry) {
    Fixture f(200);
    // The expression is set on the Rows band before preparing and is evaluated for each row, so
    // 200 rows give 200 entries, the last reading "Клиент 200".
    f.engine.reportTemplate().pages[0].bands[1].outline = QStringLiteral("[Sales.CLIENT]");
    ReportPreview preview;
    preview.setDocument(f.engine.prepare());
    QTreeWidget* tree = preview.outlineTree();
    ASSERT_EQ(tree->topLevelItemCount(), 200);
    EXPECT_FALSE(tree->isHidden());
    QTreeWidgetItem* last = tree->topLevelItem(199);
    EXPECT_EQ(last->text(0), QStringLiteral("Клиент 200"));
    // Emitting the signal takes the place of a mouse click, so the tree does not have to be
    // visible.
    emit tree->itemClicked(last, 0);
    EXPECT_EQ(preview.currentPage(), preview.pageCount());
    // A report without outline entries has no outline to show.
    Fixture plain(3);
    // The same preview gets a second document, so entries of the first one must not remain in the
    // tree.
    preview.setDocument(plain.engine.prepare());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(tree->isHidden());
}

TEST(ReportPreview, PageSetupLaysTheReportOutAgain) {
    Fixture f(200);
    ReportPreview preview;
    preview.setDocument(f.engine.prepare());
    // Taken before the setup changes, as the number to compare the new layout with.
    const int portrait = preview.pageCount();
    preview.setPreparer([&](const PageSetup& s) { return f.engine.prepare({}, s); }, PageSetup{});
    PageSetup landscape;
    landscape.landscape = true;
    ASSERT_TRUE(preview.applyPageSetup(landscape));
    // A page laid on its side is lower and holds fewer rows, so the same 200 rows need more pages.
    EXPECT_GT(preview.pageCount(), portrait);
    EXPECT_GT(preview.document().pages[0].size.width(), preview.document().pages[0].size.height());
    EXPECT_TRUE(preview.pageSetup().landscape);
    PageSetup impossible;
    // The two margins add up to 300 mm, more than either side of an A4 sheet (210 by 297), so no
    // width is left to print on.
    impossible.marginLeft = impossible.marginRight = 150;
    QStringList messages;
    closeNextModal(&messages);
    EXPECT_FALSE(preview.applyPageSetup(impossible));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(preview.pageSetup().landscape) << "the last good setup stays";

    PageSetupDialog dialog(landscape);
    // A setup passes through the dialog unchanged when nothing is touched.
    EXPECT_EQ(dialog.setup(), landscape);
    auto* paper = dialog.findChild<QComboBox*>(QStringLiteral("paper"));
    ASSERT_NE(paper, nullptr);
    EXPECT_TRUE(paper->currentText().startsWith(QStringLiteral("A4")));
    paper->setCurrentIndex(2); // A5
    // The dialog was opened with a landscape setup, yet the sizes come back as 148 by 210: paper
    // width and height describe the upright sheet, and turning it is left to the landscape flag.
    EXPECT_EQ(dialog.setup().paperWidth, 148);
    EXPECT_EQ(dialog.setup().paperHeight, 210);
}

TEST(ExportOptionsDialog, ReturnsTheOptionsOfItsFormat) {
    ExportOptionsDialog csv(ExportFormat::Csv, defaultExportOptions(ExportFormat::Csv), 5, 3,
                            false);
    EXPECT_TRUE(csv.options().continuous);
    // Boxes are set by position, so the order of their entries matters: entry 1 is the comma here
    // and Windows-1251 below.
    csv.findChild<QComboBox*>(QStringLiteral("separator"))->setCurrentIndex(1);
    csv.findChild<QComboBox*>(QStringLiteral("encoding"))->setCurrentIndex(1);
    const ExportOptions o = csv.options();
    EXPECT_EQ(o.csvSeparator, QLatin1Char(','));
    EXPECT_EQ(o.csvEncoding, TextEncoding::Windows1251);
    // No page range was chosen, and the start of the range comes back as 0, which is no page
    // number since pages count from 1.
    EXPECT_EQ(o.fromPage, 0);

    // With the last argument true the dialog is titled for mailing, and its format can be changed
    // in a box, so the caller has to ask format() afterwards and not rely on the format it passed
    // in.
    ExportOptionsDialog mail(ExportFormat::Pdf, {}, 5, 3, true);
    EXPECT_EQ(mail.windowTitle(), QStringLiteral("Отправить по почте"));
    auto* format = mail.findChild<QComboBox*>(QStringLiteral("format"));
    ASSERT_NE(format, nullptr);
    format->setCurrentIndex(format->findData(int(ExportFormat::Xlsx)));
    EXPECT_EQ(mail.format(), ExportFormat::Xlsx);
}

TEST(ReportWindows, OpenWithinTheScreensAvailableArea) {
    Fixture f;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ReportPreviewDialog preview(f.engine.prepare(), QStringLiteral("Отчет"));
    ReportDesigner designer(f.engine);
    // Both pointers are cast to a common type because the element type of a braced list cannot be
    // deduced from two different ones.
    for (QWidget* w : {static_cast<QWidget*>(&preview), static_cast<QWidget*>(&designer)}) {
        w->show();
        // Both prefer more than the test screen has: they open maximised on it.
        EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
        EXPECT_LE(w->width(), area.width());
        EXPECT_LE(w->height(), area.height());
        w->hide();
    }
}

TEST(ReportParametersDialog, ShowsEditorsByTypeAndReturnsValues) {
    ReportTemplate t = parseTemplate(QStringLiteral(R"x(<report>
      <parameter name="С" caption="С даты" type="date"/>
      <parameter name="Сколько" type="integer"/>
      <parameter name="Кто" type="string"/>
    </report>)x"));
    ReportParametersDialog dialog(t, {{QStringLiteral("С"), QDate(2024, 1, 2)},
                                      {QStringLiteral("Сколько"), 5},
                                      {QStringLiteral("Кто"), QStringLiteral("Иванов")}});
    // Each editor carries its parameter's name as object name, and its class follows the
    // parameter's type: a date edit, a spin box or a line edit.
    auto* date = dialog.findChild<QDateEdit*>(QStringLiteral("С"));
    auto* count = dialog.findChild<QSpinBox*>(QStringLiteral("Сколько"));
    auto* who = dialog.findChild<QLineEdit*>(QStringLiteral("Кто"));
    ASSERT_TRUE(date && count && who);
    EXPECT_EQ(date->date(), QDate(2024, 1, 2));
    // Only this value changes; the other two have to come back from values() as they were passed
    // in.
    count->setValue(7);
    const QVariantMap v = dialog.values();
    EXPECT_EQ(v.value(QStringLiteral("С")).toDate(), QDate(2024, 1, 2));
    EXPECT_EQ(v.value(QStringLiteral("Сколько")).toLongLong(), 7);
    EXPECT_EQ(v.value(QStringLiteral("Кто")).toString(), QStringLiteral("Иванов"));
}

TEST(ReportDesigner, ShowsStructureAndEditsObjectsThroughProperties) {
    Fixture f;
    ReportDesigner designer(f.engine);
    QTreeWidget* tree = designer.structureTree();
    ASSERT_NE(findItem(tree, QStringLiteral("Страница Page1")), nullptr);
    ASSERT_NE(findItem(tree, QStringLiteral("Наборы данных")), nullptr);
    QTreeWidgetItem* head = findItem(tree, QStringLiteral("Текст: Head"));
    ASSERT_NE(head, nullptr);
    // The property table and the text editor work on the selected item, so selecting comes before
    // any edit.
    tree->setCurrentItem(head);

    QTableWidget* props = designer.propertyTable();
    const int widthRow = propertyRow(designer, QStringLiteral("Ширина"));
    ASSERT_GE(widthRow, 0);
    // Changing the value cell is the same to the designer as typing into it: the value goes to the
    // template at once, without a separate apply step.
    props->item(widthRow, 1)->setText(QStringLiteral("250"));
    // Refers into the engine's own template, so later edits show through it. It holds only as long
    // as no object is added to or removed from this band.
    const ReportObject& o = f.engine.reportTemplate().pages[0].bands[0].objects[0];
    EXPECT_EQ(o.geometry.width(), 250);
    EXPECT_TRUE(designer.isModified());

    // A bad value is refused with a message and the template keeps its value.
    QStringList messages;
    closeNextModal(&messages);
    props->item(widthRow, 1)->setText(QStringLiteral("широко"));
    EXPECT_EQ(o.geometry.width(), 250);
    EXPECT_EQ(messages.size(), 1);

    // The text editor and the pick list fill the object's text.
    designer.textEditor()->setPlainText(QStringLiteral("Номер: "));
    QTreeWidgetItem* var = findItem(designer.pickList(), QStringLiteral("Код_Документа"));
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->parent()->text(0), QStringLiteral("Контекст"));
    // setPlainText() leaves the cursor at the start, where the pick list would insert before the
    // text. textCursor() returns a copy, so the moved cursor has to be set back.
    QTextCursor c = designer.textEditor()->textCursor();
    c.movePosition(QTextCursor::End);
    designer.textEditor()->setTextCursor(c);
    // Stands for a double click on the variable: its name is inserted in square brackets at the
    // cursor, and the result lands in the object's text.
    emit designer.pickList()->itemDoubleClicked(var, 0);
    EXPECT_EQ(o.text, QStringLiteral("Номер: [Код_Документа]"));

    QTreeWidgetItem* fn = findItem(designer.pickList(), QStringLiteral("Пропись(<Число>)"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->parent()->text(0), QStringLiteral("Дополнительные функции"));

    designer.refreshPreview();
    ASSERT_EQ(designer.preview()->pageCount(), 1);
    // The preview shows the text evaluated, with 15 from the fixture in place of the variable.
    EXPECT_TRUE(
        designer.preview()->document().pages[0].texts().contains(QStringLiteral("Номер: 15")));
}

TEST(ReportDesigner, ANewNameShowsInTheStructureAndPickLists) {
    Fixture f;
    ReportDesigner designer(f.engine);
    QTreeWidget* tree = designer.structureTree();
    tree->setCurrentItem(findItem(tree, QStringLiteral("Sales")));
    QTableWidget* props = designer.propertyTable();
    ASSERT_GT(props->rowCount(), 0);
    // The edit below addresses row 0 directly, so the name has to be the first property of a
    // dataset.
    ASSERT_EQ(props->item(0, 0)->text(), QStringLiteral("Имя"));
    props->item(0, 1)->setText(QStringLiteral("Продажи"));
    EXPECT_EQ(f.engine.reportTemplate().datasets.at(0).name, QStringLiteral("Продажи"));
    // Looked up anew by both names: the new one has to be there and the old one gone, which rules
    // out a second entry left beside the first.
    EXPECT_NE(findItem(tree, QStringLiteral("Продажи")), nullptr);
    EXPECT_EQ(findItem(tree, QStringLiteral("Sales")), nullptr);
    EXPECT_NE(findItem(designer.pickList(), QStringLiteral("Продажи")), nullptr);
}

TEST(ReportDesigner, MarksABandForTheOutline) {
    Fixture f;
    ReportDesigner designer(f.engine);
    QTreeWidget* tree = designer.structureTree();
    tree->setCurrentItem(findItem(tree, QStringLiteral("Данные: Rows")));
    QTableWidget* props = designer.propertyTable();
    const int row = propertyRow(designer, QStringLiteral("Оглавление"));
    ASSERT_GE(row, 0);
    props->item(row, 1)->setText(QStringLiteral("Клиент [Sales.CLIENT]"));
    const ReportBand& rows = f.engine.reportTemplate().pages[0].bands[1];
    EXPECT_EQ(rows.outline, QStringLiteral("Клиент [Sales.CLIENT]"));
    // Saving and parsing again shows that the outline text is written to the XML, not just held in
    // memory.
    EXPECT_TRUE(parseTemplate(f.engine.saveTemplate()).pages[0].bands[1].outline == rows.outline);
    designer.refreshPreview();
    ASSERT_EQ(designer.preview()->document().outline.size(), 3u);
    // The fixed word and the field's value are joined, and the value itself begins with the same
    // word: row 3 gives "Клиент " followed by "Клиент 3".
    EXPECT_EQ(designer.preview()->document().outline[2].text, QStringLiteral("Клиент Клиент 3"));
    // An unclosed bracket is refused and the band keeps its text.
    QStringList messages;
    closeNextModal(&messages);
    props->item(row, 1)->setText(QStringLiteral("[Sales.CLIENT"));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(rows.outline, QStringLiteral("Клиент [Sales.CLIENT]"));
}

TEST(ReportDesigner, AddsBandsAndObjectsAndChecksSql) {
    Fixture f;
    ReportDesigner designer(f.engine);
    QTreeWidget* tree = designer.structureTree();
    tree->setCurrentItem(findItem(tree, QStringLiteral("Данные: Rows")));
    // With a data band selected, a group header becomes a child of that band and not another band
    // of the page.
    designer.addBand(BandType::GroupHeader);
    const ReportBand& rows = f.engine.reportTemplate().pages[0].bands[1];
    ASSERT_EQ(rows.children.size(), 1u);
    EXPECT_EQ(rows.children[0].type, BandType::GroupHeader);
    // No band is selected in between: the object goes into the group header just added, so adding
    // a band also makes it the current one.
    designer.addObject(ReportObject::Type::Text);
    ASSERT_EQ(rows.children[0].objects.size(), 1u);
    // What the designer builds is a template that reads back.
    EXPECT_NO_THROW(parseTemplate(f.engine.saveTemplate()));

    tree->setCurrentItem(findItem(tree, QStringLiteral("Sales")));
    QStringList messages;
    // A successful check opens a box as well, naming the fields it read, so it needs an answer
    // like an error does.
    closeNextModal(&messages);
    designer.checkSql();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("CLIENT")));
    // The check has a lasting effect: the fields it read are offered in the pick list from then
    // on.
    EXPECT_NE(findItem(designer.pickList(), QStringLiteral("CLIENT")), nullptr);
}

TEST(ReportDesigner, OpensAndSavesThroughTheHostHandlers) {
    Fixture f;
    ReportDesigner designer(f.engine);
    QString stored;
    // The handler receives the template as XML, and its result tells the designer whether the
    // report was stored.
    designer.setSaveHandler([&](const QString& xml) {
        stored = xml;
        return true;
    });
    // The handler loads into the engine itself and only reports success; the designer then has to
    // rebuild its tree from the engine.
    designer.setLoadHandler([](ReportEngine& engine) {
        engine.loadTemplate(QStringLiteral("<report><page name=\"Другая\"><band type=\"summary\" "
                                           "height=\"20\"/></page></report>"));
        return true;
    });
    designer.textEditor()->setPlainText(QStringLiteral("x"));
    EXPECT_TRUE(designer.saveReport());
    EXPECT_EQ(stored, f.engine.saveTemplate());
    // A successful save clears the modified state, so opening another report next raises no
    // question and no box helper is queued for it.
    EXPECT_FALSE(designer.isModified());

    EXPECT_TRUE(designer.openReport());
    EXPECT_NE(findItem(designer.structureTree(), QStringLiteral("Страница Другая")), nullptr);

    // XML typed by hand replaces the template only when it reads.
    designer.xmlEditor()->setPlainText(QStringLiteral("<report><page"));
    QStringList messages;
    closeNextModal(&messages);
    EXPECT_FALSE(designer.applyXml());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(f.engine.reportTemplate().pages.at(0).name, QStringLiteral("Другая"));
    designer.xmlEditor()->setPlainText(QString::fromUtf8(kTemplate));
    EXPECT_TRUE(designer.applyXml());
    EXPECT_EQ(f.engine.reportTemplate().pages.at(0).name, QStringLiteral("Page1"));
}

TEST(ReportDesigner, XmlEditedOnItsTabIsAppliedWhenLeavingIt) {
    Fixture f;
    ReportDesigner designer(f.engine);
    auto* tabs = designer.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // Tab 1 holds the XML editor, and going to it fills the editor with the current template.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(designer.xmlEditor()->toPlainText(), f.engine.saveTemplate());
    designer.xmlEditor()->setPlainText(
        QString(designer.xmlEditor()->toPlainText())
            .replace(QStringLiteral("Page1"), QStringLiteral("Лист")));
    // setPlainText() leaves the document unmodified, so the flag that typing would raise is set by
    // hand before the tab is left.
    designer.xmlEditor()->document()->setModified(true); // as typing does
    tabs->setCurrentIndex(0);
    EXPECT_EQ(f.engine.reportTemplate().pages.at(0).name, QStringLiteral("Лист"));

    tabs->setCurrentIndex(1);
    designer.xmlEditor()->setPlainText(QStringLiteral("<report"));
    designer.xmlEditor()->document()->setModified(true);
    closeNextModal();
    // The message box opens inside this call. When the XML does not parse, the designer goes back
    // to tab 1 and the template keeps the name applied before.
    tabs->setCurrentIndex(0);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(f.engine.reportTemplate().pages.at(0).name, QStringLiteral("Лист"));
}

// Answers the next modal box by its button with this text, noting the box's text.
void answerNextBox(const QString& button, QStringList* texts = nullptr) {
    QTimer::singleShot(0, [button, texts] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (texts)
            if (auto* label = w->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                texts->append(label->text());
        // The button's text has to match exactly, in the language in which the button is shown.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == button) {
                b->click();
                // Returns right after the click, because the click ends the box and nothing of it
                // should be touched afterwards.
                return;
            }
        // When no button has this text, closing the box still lets the blocked test go on, and its
        // expectations then fail instead of the run hanging.
        w->close();
    });
}

TEST(ReportDesigner, TheXmlOnScreenFollowsWhatIsAddedAndStaleXmlAsksBeforeItDropsIt) {
    Fixture f;
    ReportDesigner designer(f.engine);
    QTreeWidget* tree = designer.structureTree();
    auto* tabs = designer.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    // Counts opening text tags as a measure of what the XML holds: 2 in the fixture's template, 3
    // once Memo1 is added.
    const auto texts = [](const QString& xml) { return xml.count(QStringLiteral("<text")); };
    // Counts the objects of the Rows band in the template itself, to compare with what the XML on
    // screen says.
    const auto objects = [&f] {
        return f.engine.reportTemplate().pages[0].bands[1].objects.size();
    };

    // An object added from the tool bar while the XML is on screen is in the text at once, and
    // applying the text keeps it.
    tree->setCurrentItem(findItem(tree, QStringLiteral("Данные: Rows")));
    designer.addObject(ReportObject::Type::Text);
    ASSERT_EQ(objects(), 2u);
    EXPECT_EQ(texts(designer.xmlEditor()->toPlainText()), 3);
    EXPECT_TRUE(designer.xmlEditor()->toPlainText().contains(QStringLiteral("Memo1")));
    EXPECT_TRUE(designer.applyXml());
    EXPECT_EQ(objects(), 2u);

    // Text being edited is never replaced under the user's hands; applying it after the template
    // changed asks first.
    designer.xmlEditor()->setPlainText(
        QString(designer.xmlEditor()->toPlainText())
            .replace(QStringLiteral("Page1"), QStringLiteral("Лист")));
    designer.xmlEditor()->document()->setModified(true);
    // The band is selected again before each addition, as the new object goes to the current
    // item's band.
    tree->setCurrentItem(findItem(tree, QStringLiteral("Данные: Rows")));
    designer.addObject(ReportObject::Type::Line);
    ASSERT_EQ(objects(), 3u);
    // The template now has the line but the edited text does not: the two have drifted apart,
    // which is what makes the next apply ask.
    EXPECT_FALSE(designer.xmlEditor()->toPlainText().contains(QStringLiteral("Line1")));
    QStringList asked;
    // Refusing makes applyXml() return false and leaves all three objects in the template.
    answerNextBox(QStringLiteral("Cancel"), &asked);
    EXPECT_FALSE(designer.applyXml());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("пропадут")));
    EXPECT_EQ(objects(), 3u);
    // Leaving the tab asks too, and a refusal keeps the tab and the edited text.
    answerNextBox(QStringLiteral("Cancel"), &asked);
    tabs->setCurrentIndex(0);
    EXPECT_EQ(tabs->currentIndex(), 1);
    // The list is shared by both questions, so 2 means that leaving the tab asked once more.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(designer.xmlEditor()->toPlainText().contains(QStringLiteral("Лист")));

    // Dropping the edit shows the template as it is now.
    answerNextBox(QStringLiteral("Отбросить правку XML"));
    // Dropping the edit counts as success too: the call returns true, the editor is refilled from
    // the template, and the page is still called Page1.
    EXPECT_TRUE(designer.applyXml());
    EXPECT_TRUE(designer.xmlEditor()->toPlainText().contains(QStringLiteral("Line1")));
    EXPECT_EQ(f.engine.reportTemplate().pages[0].name, QStringLiteral("Page1"));

    // Applying it anyway is the user's choice, told beforehand.
    designer.xmlEditor()->setPlainText(
        QString(designer.xmlEditor()->toPlainText())
            .replace(QStringLiteral("Page1"), QStringLiteral("Лист")));
    designer.xmlEditor()->document()->setModified(true);
    tree->setCurrentItem(findItem(tree, QStringLiteral("Данные: Rows")));
    // The text being edited was taken before this rectangle was added, so the rectangle exists in
    // the template only.
    designer.addObject(ReportObject::Type::Rect);
    answerNextBox(QStringLiteral("Применить XML"));
    EXPECT_TRUE(designer.applyXml());
    EXPECT_EQ(f.engine.reportTemplate().pages[0].name, QStringLiteral("Лист"));
    // The band held four objects with the rectangle. Applying the older text brings back the three
    // it knows (Client, Memo1 and Line1), so the rectangle is lost.
    EXPECT_EQ(objects(), 3u);
}

TEST(ReportDesigner, TheTitleMarksUnsavedChangesAndTheStatusSaysWhenSaved) {
    Fixture f;
    ReportDesigner designer(f.engine);
    designer.setWindowTitle(QStringLiteral("Дизайн отчета «Продажи»"));
    int saves = 0;
    // Counts the calls and always reports success, since the counter is at least 1 after the
    // increment.
    designer.setSaveHandler([&](const QString&) { return ++saves > 0; });
    designer.show();
    // The native window exists only once the dialog has been shown. Its title is the one the user
    // sees, with the modified mark already worked in, which windowTitle() would not give.
    ASSERT_NE(designer.windowHandle(), nullptr);
    // Saved, the title is the program's own (the mark's blank before it does not show).
    EXPECT_EQ(designer.windowHandle()->title().trimmed(),
              QStringLiteral("Дизайн отчета «Продажи»"));

    QTreeWidget* tree = designer.structureTree();
    tree->setCurrentItem(findItem(tree, QStringLiteral("Данные: Rows")));
    designer.addObject(ReportObject::Type::Text);
    EXPECT_TRUE(designer.isModified());
    EXPECT_EQ(designer.windowHandle()->title(), QStringLiteral("Дизайн отчета «Продажи» *"));

    EXPECT_TRUE(designer.saveReport());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(designer.windowHandle()->title().trimmed(),
              QStringLiteral("Дизайн отчета «Продажи»"));
    EXPECT_TRUE(
        designer.statusBar()->currentMessage().startsWith(QStringLiteral("Отчет сохранен в ")))
        << designer.statusBar()->currentMessage().toStdString();
    // The next change takes the word back.
    designer.addObject(ReportObject::Type::Line);
    EXPECT_TRUE(designer.statusBar()->currentMessage().isEmpty());

    // XML typed and not applied yet is a change that closing asks about.
    designer.saveReport();
    designer.findChild<QTabWidget*>()->setCurrentIndex(1);
    designer.xmlEditor()->setPlainText(
        QString(designer.xmlEditor()->toPlainText())
            .replace(QStringLiteral("Page1"), QStringLiteral("Лист")));
    designer.xmlEditor()->document()->setModified(true);
    QStringList asked;
    answerNextBox(QStringLiteral("Cancel"), &asked);
    designer.reject();
    // Comparing the whole list also shows that there was exactly one question.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Сохранить изменения в отчете?")});
    // Cancelling the question cancels the closing, so the window stays with the edited text.
    EXPECT_TRUE(designer.isVisible());
}

TEST(ReportDesigner, PropertyValuesStayInViewWhateverTheNamesLength) {
    Fixture f;
    ReportDesigner designer(f.engine);
    QTreeWidget* tree = designer.structureTree();
    tree->setCurrentItem(findItem(tree, QStringLiteral("Данные: Rows")));
    // A barcode is used because the caption of its kind lists the accepted kinds and so is long
    // enough to crowd out the values.
    designer.addObject(ReportObject::Type::Barcode);
    designer.show();
    // Lets the pending show and layout events run; before that the viewport and the columns do not
    // have their final widths.
    QApplication::processEvents();
    QTableWidget* props = designer.propertyTable();
    const int row = propertyRow(designer, QStringLiteral("Вид штрихкода"));
    ASSERT_GE(row, 0);
    const QString caption = props->item(row, 0)->text();
    EXPECT_TRUE(caption.contains(QStringLiteral("pdf417")));
    const int room = props->viewport()->width();
    // Checks the test's own premise: if the caption fitted into half of the table, the limits
    // below would hold without any shortening. With 300 pixels of room the names get at most 150
    // and the values at least 150.
    ASSERT_GT(props->fontMetrics().horizontalAdvance(caption), room / 2) << "a name too short";
    // The names take less than half; the values the rest, without sideways scrolling.
    EXPECT_LE(props->columnWidth(0), room / 2);
    EXPECT_GE(props->columnWidth(1), room / 2);
    EXPECT_LE(props->columnWidth(0) + props->columnWidth(1), room);
    // A name cut short shows whole as its tool tip.
    EXPECT_EQ(props->item(row, 0)->toolTip(), caption);
}

TEST(ReportDesigner, NewCrossTabsAndChartsCountTheFirstFieldOfTheFirstDataset) {
    Fixture f;
    ReportDesigner designer(f.engine);
    QTreeWidget* tree = designer.structureTree();
    for (ReportObject::Type type : {ReportObject::Type::CrossTab, ReportObject::Type::Chart}) {
        // Selected again in each round, so that the chart goes into the Rows band and not where
        // the cross-tab left the selection.
        tree->setCurrentItem(findItem(tree, QStringLiteral("Данные: Rows")));
        designer.addObject(type);
        // Fetched again in each round, because adding an object can move the others in memory.
        const ReportObject& o = f.engine.reportTemplate().pages[0].bands[1].objects.back();
        ASSERT_EQ(o.type, type);
        EXPECT_EQ(o.dataset, QStringLiteral("Sales"));
        EXPECT_EQ(o.rows, QStringLiteral("Sales.CLIENT"));
        designer.refreshPreview();
        // An empty message means that the report could be prepared, so the defaults are usable
        // without any further editing.
        EXPECT_TRUE(designer.previewMessage()->text().isEmpty())
            << designer.previewMessage()->text().toStdString();
    }
    // The fields read are offered in the pick list as "Проверить SQL" would.
    EXPECT_NE(findItem(designer.pickList(), QStringLiteral("CLIENT")), nullptr);

    // A dataset whose query fails says why, and no object is added that could not be prepared.
    f.engine.reportTemplate().datasets[0].sql = QStringLiteral("select * from NOWHERE");
    // The query was changed directly in the template, past the designer, so the designer has to be
    // told to read the template again.
    designer.reload();
    tree->setCurrentItem(findItem(tree, QStringLiteral("Данные: Rows")));
    const size_t before = f.engine.reportTemplate().pages[0].bands[1].objects.size();
    QStringList told;
    closeNextModal(&told);
    designer.addObject(ReportObject::Type::CrossTab);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(
        told[0].startsWith(QStringLiteral("Не удалось прочитать поля набора данных «Sales»")))
        << told[0].toStdString();
    // The count is compared with the one taken before the attempt: a refused object must not be
    // left half added.
    EXPECT_EQ(f.engine.reportTemplate().pages[0].bands[1].objects.size(), before);
}

TEST(ReportDesigner, PreviewShowsTheErrorOfABadTemplate) {
    Fixture f;
    f.engine.loadTemplate(
        QStringLiteral("<report><page><band type=\"summary\" "
                       "height=\"20\"><text>[Нет]</text></band></page></report>"));
    ReportDesigner designer(f.engine);
    // No refreshPreview() is called: the designer tries the template when it is built and shows
    // the error, naming the unknown variable, instead of throwing.
    EXPECT_TRUE(designer.previewMessage()->text().contains(QStringLiteral("Нет")));
}

// Sets the property row with this caption (its start) to a typed text.
void setProperty(ReportDesigner& designer, const QString& caption, const QString& value) {
    const int row = propertyRow(designer, caption);
    // A missing row is recorded as a failure and the test goes on; item() must not be used then,
    // as there is no row -1. A value the designer refuses opens a modal box, so its answer has to
    // be queued before this helper is called.
    if (row < 0)
        ADD_FAILURE() << "no property " << caption.toStdString();
    else
        designer.propertyTable()->item(row, 1)->setText(value);
}

QStringList propertyCaptions(ReportDesigner& designer) {
    QStringList out;
    for (int r = 0; r < designer.propertyTable()->rowCount(); ++r)
        out << designer.propertyTable()->item(r, 0)->text();
    return out;
}

TEST(ReportDesigner, PlacesEveryNewObjectAndEditsItsProperties) {
    Fixture f;
    ReportDesigner designer(f.engine);
    QTreeWidget* tree = designer.structureTree();
    // The palette offers every object.
    QStringList palette;
    for (QAction* a : designer.findChildren<QAction*>())
        palette << a->text();
    for (const char* caption : {"Форматированный текст", "Штрихкод", "Флажок", "Кросс-таблица",
                                "Диаграмма", "Новая форма", "Поле ввода", "Список", "Дата"})
        EXPECT_TRUE(palette.contains(QString::fromUtf8(caption))) << caption;

    // The order matters: the band already holds Client at index 0, so case i ends up at objects[i
    // + 1], and the checks after the loop rely on that.
    const struct {
        ReportObject::Type type;
        const char* property;
        const char* value;
    } cases[] = {
        {ReportObject::Type::Barcode, "Вид штрихкода", "qr"},
        {ReportObject::Type::RichText, "Жирный", "да"},
        {ReportObject::Type::CheckBox, "Отмечен, когда", "Sales.CLIENT = 'Клиент 2'"},
        {ReportObject::Type::CrossTab, "Строки", "Sales.CLIENT"},
        {ReportObject::Type::Chart, "Категории", "Sales.CLIENT"},
        {ReportObject::Type::Rect, "Градиент", "vertical"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        tree->setCurrentItem(findItem(tree, QStringLiteral("Данные: Rows")));
        designer.addObject(c.type);
        const ReportBand& rows = f.engine.reportTemplate().pages[0].bands[1];
        const ReportObject& o = rows.objects.back();
        ASSERT_EQ(o.type, c.type);
        // The object just added is the selected one, so its properties can be set without looking
        // it up in the tree.
        setProperty(designer, QString::fromUtf8(c.property), QString::fromUtf8(c.value));
        // What the designer builds is a template that reads back and prepares.
        const ReportTemplate back = parseTemplate(f.engine.saveTemplate());
        EXPECT_EQ(back.pages[0].bands[1].objects.back().type, c.type);
        designer.refreshPreview();
        EXPECT_TRUE(designer.previewMessage()->text().isEmpty())
            << designer.previewMessage()->text().toStdString();
    }
    // Taken after the last addition, so it stays valid for the rest of the test. Barcode is at 1,
    // rich text at 2, check box at 3, cross-tab at 4, chart at 5 and rectangle at 6.
    const auto& objects = f.engine.reportTemplate().pages[0].bands[1].objects;
    EXPECT_EQ(objects[1].kind, QStringLiteral("qr"));
    // The typed "да" is read as true.
    EXPECT_TRUE(objects[2].font.bold);
    EXPECT_EQ(objects[3].condition, QStringLiteral("Sales.CLIENT = 'Клиент 2'"));
    EXPECT_EQ(objects[4].rows, QStringLiteral("Sales.CLIENT"));
    EXPECT_EQ(objects[5].rows, QStringLiteral("Sales.CLIENT"));
    EXPECT_EQ(objects[6].gradient, Gradient::Vertical);
    tree->setCurrentItem(findItem(tree, QStringLiteral("Диаграмма")));
    setProperty(designer, QStringLiteral("Вид диаграммы"), QStringLiteral("pie"));
    EXPECT_EQ(objects[5].kind, QStringLiteral("pie"));

    // A bad value is refused with a message and the object keeps its own.
    tree->setCurrentItem(findItem(tree, QStringLiteral("Штрихкод")));
    EXPECT_TRUE(propertyCaptions(designer).contains(QStringLiteral("Текст под штрихкодом")));
    QStringList messages;
    closeNextModal(&messages);
    setProperty(designer, QStringLiteral("Вид штрихкода"), QStringLiteral("ean99"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Неизвестный вид штрихкода")});
    EXPECT_EQ(objects[1].kind, QStringLiteral("qr"));
    tree->setCurrentItem(findItem(tree, QStringLiteral("Кросс-таблица")));
    closeNextModal(&messages);
    setProperty(designer, QStringLiteral("Строки"), QStringLiteral("Sales.(CLIENT"));
    // The list still holds the barcode's message, so 2 means one new refusal, this time for the
    // unclosed parenthesis.
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(objects[4].rows, QStringLiteral("Sales.CLIENT"));

    // The preview shows the check box of the second row ticked.
    designer.refreshPreview();
    // The band prints a check box for each of the three rows, and the condition Sales.CLIENT =
    // 'Клиент 2' holds for one of them.
    int ticked = 0;
    for (const DocItem& item : designer.preview()->document().pages[0].items)
        ticked += item.type == ReportObject::Type::CheckBox && item.checked ? 1 : 0;
    EXPECT_EQ(ticked, 1);
}

TEST(ReportDesigner, BuildsAnInputFormWhoseValuesTheTextsRead) {
    Fixture f;
    ReportDesigner designer(f.engine);
    QTreeWidget* tree = designer.structureTree();
    // A control needs a form to go in.
    QStringList messages;
    closeNextModal(&messages);
    // Nothing has been added that could hold a control yet, so the designer answers with a message
    // instead of creating a form by itself.
    designer.addControl(DialogControl::Type::Edit);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Выберите форму ввода")});

    designer.addDialog();
    // The new form is the current item, and it remains the target while controls are added one
    // after the other.
    designer.addControl(DialogControl::Type::Date);
    designer.addControl(DialogControl::Type::Date);
    // This renames the second date, which was just added; the first keeps its generated name Date1
    // and is selected by it below.
    setProperty(designer, QStringLiteral("Имя"), QStringLiteral("ДатаПо"));
    tree->setCurrentItem(findItem(tree, QStringLiteral("Дата: Date1")));
    setProperty(designer, QStringLiteral("Конец периода"), QStringLiteral("ДатаПо"));
    designer.addControl(DialogControl::Type::Combo);
    setProperty(designer, QStringLiteral("Элементы"), QStringLiteral("Баня;Сауна"));
    const ReportDialog& form = f.engine.reportTemplate().dialogs.at(0);
    ASSERT_EQ(form.controls.size(), 3u);
    EXPECT_EQ(form.controls[0].periodEnd, QStringLiteral("ДатаПо"));
    // The typed list is split at semicolons: "Баня;Сауна" becomes two items.
    EXPECT_EQ(form.controls[2].items,
              (QStringList{QStringLiteral("Баня"), QStringLiteral("Сауна")}));
    // A period's end must be another date of the form.
    tree->setCurrentItem(findItem(tree, QStringLiteral("Дата: Date1")));
    closeNextModal(&messages);
    // Combo1 exists in the form but is no date, so the name alone is not enough and the earlier
    // period end stays.
    setProperty(designer, QStringLiteral("Конец периода"), QStringLiteral("Combo1"));
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(form.controls[0].periodEnd, QStringLiteral("ДатаПо"));
    // The form's values are offered to the texts and read by them.
    EXPECT_NE(findItem(designer.pickList(), QStringLiteral("Combo1")), nullptr);
    tree->setCurrentItem(findItem(tree, QStringLiteral("Текст: Head")));
    designer.textEditor()->setPlainText(QStringLiteral("Зал [Combo1]"));
    designer.refreshPreview();
    // The form is not shown for the preview, and the combo box counts with its first item, so "Зал
    // [Combo1]" prints as "Зал Баня".
    EXPECT_TRUE(
        designer.preview()->document().pages[0].texts().contains(QStringLiteral("Зал Баня")));
    const ReportTemplate back = parseTemplate(f.engine.saveTemplate());
    EXPECT_EQ(back.dialogs.at(0).controls.at(0).periodEnd, QStringLiteral("ДатаПо"));
}

TEST(ReportDialogForm, ShowsTheControlsAndRefusesAPeriodThatEndsBeforeItStarts) {
    const ReportTemplate t = parseTemplate(QStringLiteral(R"x(<report>
      <dialog caption="Отбор продаж">
        <label caption="Выберите период и зал"/>
        <date name="С" caption="Начало" periodEnd="По"/>
        <date name="По" caption="Конец"/>
        <edit name="Клиент" caption="Клиент"/>
        <combo name="Зал" caption="Зал" items="Баня;Сауна"/>
        <check name="Оплачено" caption="Только оплаченные"/>
      </dialog></report>)x"));
    // Starts with a period that ends before it begins, 10 March to 1 March, so that the first
    // accept() is refused.
    ReportDialogForm form(t.dialogs[0], {{QStringLiteral("С"), QDate(2024, 3, 10)},
                                         {QStringLiteral("По"), QDate(2024, 3, 1)},
                                         {QStringLiteral("Зал"), QStringLiteral("Сауна")}});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Отбор продаж"));
    QStringList labels;
    for (QLabel* l : form.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Выберите период и зал")));
    // The caption of a date gets a colon in its label, while a check box shows its caption itself,
    // as the check further down expects.
    EXPECT_TRUE(labels.contains(QStringLiteral("Начало:")));
    auto* from = form.findChild<QDateEdit*>(QStringLiteral("С"));
    auto* hall = form.findChild<QComboBox*>(QStringLiteral("Зал"));
    auto* paid = form.findChild<QCheckBox*>(QStringLiteral("Оплачено"));
    auto* client = form.findChild<QLineEdit*>(QStringLiteral("Клиент"));
    ASSERT_TRUE(from && hall && paid && client);
    EXPECT_EQ(hall->currentText(), QStringLiteral("Сауна"));
    EXPECT_EQ(paid->text(), QStringLiteral("Только оплаченные"));

    QStringList messages;
    // With this handler set, messages go to the list instead of a modal box, so accept() does not
    // block and no timer is needed.
    form.Message = [&](const QString& m) { messages << m; };
    form.show();
    form.accept();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Начало периода не может быть позже его окончания")});
    // A refused accept() leaves the form open with its values, so that the user can correct them.
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);

    from->setDate(QDate(2024, 2, 20));
    client->setText(QStringLiteral("Иванов"));
    paid->setChecked(true);
    form.accept();
    // Still the one message from the first attempt: 20 February to 1 March is a valid period.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const QVariantMap v = form.values();
    EXPECT_EQ(v.value(QStringLiteral("С")), QVariant(QDate(2024, 2, 20)));
    EXPECT_EQ(v.value(QStringLiteral("Клиент")), QVariant(QStringLiteral("Иванов")));
    EXPECT_EQ(v.value(QStringLiteral("Оплачено")), QVariant(true));
    // The label of the form has no name, so it must not add an entry under an empty key.
    EXPECT_FALSE(v.contains(QString()));
}

TEST(ReportParametersDialog, RefusesAPeriodWhoseStartIsAfterItsEnd) {
    // The shipped templates ask their period as "ДатаНач" and "ДатаКон".
    const ReportTemplate t = parseTemplate(QStringLiteral(R"x(<report>
      <parameter name="ДатаНач" caption="Начало периода" type="date"/>
      <parameter name="ДатаКон" caption="Конец периода" type="date"/>
    </report>)x"));
    ReportParametersDialog dialog(t, {{QStringLiteral("ДатаНач"), QDate(2024, 3, 2)},
                                      {QStringLiteral("ДатаКон"), QDate(2024, 3, 1)}});
    QStringList messages;
    dialog.Message = [&](const QString& m) { messages << m; };
    dialog.show();
    dialog.accept();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Начало периода не может быть позже его окончания")});
    EXPECT_TRUE(dialog.isVisible());
    // Start and end are now the same day, 2 March. A period of one day is accepted; only a start
    // later than the end is refused.
    dialog.findChild<QDateEdit*>(QStringLiteral("ДатаКон"))->setDate(QDate(2024, 3, 2));
    dialog.accept();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ReportForms, CancelOnTheTemplatesFormPreparesNothing) {
    Fixture f;
    f.engine.loadTemplate(QStringLiteral(R"x(<report>
      <page><band type="reportTitle" name="T" height="20"><text name="X" width="300" height="20">Клиент [Клиент]</text></band></page>
      <dialog caption="Отбор"><edit name="Клиент" caption="Клиент" default="'Все'"/></dialog>
    </report>)x"));
    // Cancel: no preview opens.
    QStringList opened;
    // showReport() blocks in the template's form, so the answer is queued first. The variables
    // captured by reference outlive the shot, since it fires inside that call.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        // The title tells the windows apart: "Отбор" is the form, whereas a preview opened without
        // asking would not give this title.
        opened << (w ? w->windowTitle() : QString());
        if (auto* form = qobject_cast<ReportDialogForm*>(w))
            form->reject();
    });
    EXPECT_FALSE(showReport(f.engine, QStringLiteral("Отчет")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("Отбор")});
    // Nothing modal is left after the cancelled form, so no preview has opened behind it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // OK: the value typed in the form is printed.
    QString printed;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<ReportDialogForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->findChild<QLineEdit*>(QStringLiteral("Клиент"))->setText(QStringLiteral("Иванов"));
        // Queued from within the first answer and before the form is accepted, so that it fires in
        // the event loop of the preview that follows the form.
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<ReportPreviewDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(preview, nullptr);
            // The title band holds the page's only text, so entry 0 is the printed line; value(0)
            // gives an empty string if the page has none.
            printed = preview->preview()->document().pages.at(0).texts().value(0);
            // Closing the preview is what lets showReport() return. The result is still true,
            // because the form was accepted and the report was shown.
            preview->reject();
        });
        form->accept();
    });
    EXPECT_TRUE(showReport(f.engine, QStringLiteral("Отчет")));
    EXPECT_EQ(printed, QStringLiteral("Клиент Иванов"));
}

} // namespace
