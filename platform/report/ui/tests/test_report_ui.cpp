#include "report/PreparedReport.h"
#include "report/ReportEngine.h"
#include "report/ui/ExportDialogs.h"
#include "report/ui/ReportDesigner.h"
#include "report/ui/ReportParametersDialog.h"
#include "report/ui/ReportPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace brindova::report;

namespace {

// Answers the next modal box (message or question) with its default button.
void closeNextModal(QStringList* texts = nullptr) {
    QTimer::singleShot(0, [texts] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            if (texts)
                if (auto* label = w->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                    texts->append(label->text());
            w->close();
        }
    });
}

const char* kTemplate = R"x(<report>
  <dataset name="Sales"><sql>select * from DOC_EXP</sql></dataset>
  <page name="Page1">
    <band type="reportTitle" name="Title" height="30"><text name="Head" width="400" height="30">Документ [Код_Документа]</text></band>
    <band type="masterData" name="Rows" dataset="Sales" height="20"><text name="Client" width="300" height="20">[Sales.CLIENT]</text></band>
  </page>
</report>)x";

struct Fixture {
    MemoryDataSource source;
    ReportEngine engine;
    Fixture(int rows = 3) {
        QueryResult r;
        r.columns = {QStringLiteral("CLIENT")};
        for (int i = 1; i <= rows; ++i)
            r.rows.append({QStringLiteral("Клиент %1").arg(i)});
        source.addTable(QStringLiteral("select * from DOC_EXP"), r);
        engine.setDataSource(&source);
        engine.variables().addCategory(QStringLiteral(" Общие"));
        engine.variables().addCategory(QStringLiteral(" Контекст"));
        engine.variables().set(QStringLiteral("Код_Документа"), 15, QStringLiteral("Контекст"));
        engine.addFunction(QStringLiteral("function Пропись(Value:integer):string"),
                           QStringLiteral("Дополнительные функции"),
                           QStringLiteral("Пропись(<Число>)/Возвращает Число прописью"));
        engine.loadTemplate(QString::fromUtf8(kTemplate));
    }
};

QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& prefix) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(prefix))
            return *it;
    return nullptr;
}

TEST(ReportPreview, NavigatesPagesAndZooms) {
    Fixture f(200);
    ReportPreview preview;
    preview.resize(800, 600);
    preview.show();
    preview.setDocument(f.engine.prepare());
    ASSERT_GT(preview.pageCount(), 2);
    EXPECT_EQ(preview.currentPage(), 1);
    preview.setCurrentPage(2);
    EXPECT_EQ(preview.currentPage(), 2);
    preview.setCurrentPage(1000);
    EXPECT_EQ(preview.currentPage(), preview.pageCount());
    preview.setCurrentPage(-3);
    EXPECT_EQ(preview.currentPage(), 1);

    auto* view = preview.findChild<ReportPageView*>();
    ASSERT_NE(view, nullptr);
    preview.setZoom(1.0);
    const QSize at100 = view->size();
    preview.setZoom(2.0);
    EXPECT_NEAR(view->width() - 24, 2 * (at100.width() - 24), 2);
    // Page width: the page fills the visible width of the scroll area.
    preview.setZoomMode(ReportPreview::ZoomMode::PageWidth);
    auto* scroll = preview.findChild<QScrollArea*>();
    EXPECT_LE(view->width(), scroll->viewport()->width());
    EXPECT_GT(view->width(), scroll->viewport()->width() - 40);
}

TEST(ReportPreview, EmptyDocumentHasNoPage) {
    ReportPreview preview;
    preview.setDocument(ReportDocument{});
    EXPECT_EQ(preview.currentPage(), 0);
    preview.setCurrentPage(1);
    EXPECT_EQ(preview.currentPage(), 0);
}

// A preview whose file dialogs answer with the given file.
void answerFiles(ReportPreview& preview, const QString& file) {
    preview.setFileDialog(
        [file](bool, const QString&, const QString&, const QString&) { return file; });
}

TEST(ReportPreview, ExportsToEveryFormatAndRepeatsTheLastOne) {
    Fixture f(200);
    ReportPreview preview;
    preview.setTitle(QStringLiteral("Продажи"));
    preview.setDocument(f.engine.prepare());
    QStringList captions;
    for (QAction* a : preview.exportMenu()->actions())
        if (!a->isSeparator())
            captions << a->text();
    QStringList expected;
    for (const ExportFormatInfo& info : exportFormats())
        expected << info.caption + QStringLiteral("…");
    expected << QStringLiteral("Отправить по почте…");
    EXPECT_EQ(captions, expected);

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("строки.csv"));
    ExportOptions options = defaultExportOptions(ExportFormat::Csv);
    options.fromPage = options.toPage = 2;
    ASSERT_TRUE(preview.exportFile(ExportFormat::Csv, options, csv));
    EXPECT_EQ(ReportPreview::quickExportFormat(), ExportFormat::Csv);
    EXPECT_EQ(preview.quickExportAction()->text(), QStringLiteral("В CSV"));
    // The quick export writes the same format with the same options, for every page.
    const QString quick = dir.filePath(QStringLiteral("быстро"));
    answerFiles(preview, quick);
    ASSERT_TRUE(preview.quickExport());
    QFile file(quick + QStringLiteral(".csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(all.contains(QStringLiteral("Клиент 1\r\n")));
    EXPECT_TRUE(all.contains(QStringLiteral("Клиент 200\r\n")));
    // A bad target is a message, not an exception.
    QStringList messages;
    closeNextModal(&messages);
    EXPECT_FALSE(
        preview.exportFile(ExportFormat::Pdf, {}, QStringLiteral("/nonexistent-dir/x.pdf")));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(ReportPreview::quickExportFormat(), ExportFormat::Csv);
}

// Accepts the next options dialog as it stands, or picks `format` in it first.
void acceptNextOptions(int format = -1) {
    QTimer::singleShot(0, [format] {
        auto* dialog = qobject_cast<ExportOptionsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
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
    preview.setFileDialog(
        [&](bool save, const QString&, const QString& suggested, const QString& filter) {
            EXPECT_TRUE(save);
            asked = suggested + QLatin1Char('|') + filter;
            return dir.filePath(QStringLiteral("книга"));
        });
    preview.setTitle(QStringLiteral("Продажи: март"));
    QAction* xlsx = nullptr;
    for (QAction* a : preview.exportMenu()->actions())
        if (a->text().startsWith(QStringLiteral("Книга Excel")))
            xlsx = a;
    ASSERT_NE(xlsx, nullptr);
    acceptNextOptions();
    xlsx->trigger();
    EXPECT_EQ(asked, QStringLiteral("Продажи- март.xlsx|Книга Excel (*.xlsx)"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("книга.xlsx"))));
    EXPECT_EQ(preview.quickExportAction()->text(), QStringLiteral("В XLSX"));
}

#ifdef Q_OS_UNIX
TEST(ReportPreview, MailsTheExportedFile) {
    Fixture f(200);
    ReportPreview preview;
    preview.setTitle(QStringLiteral("Смена"));
    preview.setDocument(f.engine.prepare());
    QTemporaryDir dir;
    const QString mailer = dir.filePath(QStringLiteral("mailer"));
    QFile script(mailer);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    preview.setMailProgram(mailer);
    QSignalSpy sent(&preview, &ReportPreview::mailSent);
    acceptNextOptions(int(ExportFormat::Csv));
    preview.mail();
    ASSERT_TRUE(sent.count() > 0 || sent.wait(10000));
    const QString file = sent.front().front().toString();
    EXPECT_TRUE(file.endsWith(QStringLiteral("/Смена.csv"))) << file.toStdString();
    QFile attached(file);
    ASSERT_TRUE(attached.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(attached.readAll()).contains(QStringLiteral("Клиент 200")));

    // Without a mail program the user is told so.
    preview.setMailProgram(dir.filePath(QStringLiteral("нет")));
    QSignalSpy failed(&preview, &ReportPreview::mailFailed);
    QStringList messages;
    acceptNextOptions();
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
    preview.setPreparer([&](const PageSetup& s) { return f.engine.prepare({}, s); }, PageSetup{});
    EXPECT_TRUE(preview.pageSetupAction()->isEnabled());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("смена"));
    answerFiles(preview, file);
    ASSERT_TRUE(preview.saveReport());
    const QString saved = file + QStringLiteral(".bprep");
    ASSERT_TRUE(QFile::exists(saved));

    ReportPreview other;
    answerFiles(other, saved);
    ASSERT_TRUE(other.openReport());
    ASSERT_EQ(other.pageCount(), preview.pageCount());
    for (int p = 0; p < preview.pageCount(); ++p)
        EXPECT_EQ(other.document().pages[size_t(p)].texts(),
                  preview.document().pages[size_t(p)].texts());
    // A report from a file cannot be laid out again.
    EXPECT_FALSE(other.pageSetupAction()->isEnabled());

    QFile bad(dir.filePath(QStringLiteral("bad.bprep")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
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
    preview.findEdit()->setText(QStringLiteral("клиент 15"));
    // Клиент 15 and 150..159.
    ASSERT_EQ(preview.matches().size(), 11u);
    EXPECT_EQ(preview.currentMatch(), 0);
    EXPECT_EQ(preview.findStatus()->text(), QStringLiteral("1 из 11"));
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
    EXPECT_GT(preview.currentPage(), 1);
    // The other matches of the page are marked too.
    EXPECT_FALSE(preview.pageView()->marks().empty());
    preview.findPrevious();
    preview.findPrevious();
    EXPECT_EQ(shown(), QStringLiteral("Клиент 159")) << "backwards from the first is the last";
    preview.findEdit()->setText(QStringLiteral("нет такого"));
    EXPECT_TRUE(preview.matches().empty());
    EXPECT_EQ(preview.findStatus()->text(), QStringLiteral("Не найдено"));
    EXPECT_TRUE(preview.pageView()->currentMark().isNull());
}

TEST(ReportPreview, OutlineGoesToThePageOfItsEntry) {
    Fixture f(200);
    f.engine.reportTemplate().pages[0].bands[1].outline = QStringLiteral("[Sales.CLIENT]");
    ReportPreview preview;
    preview.setDocument(f.engine.prepare());
    QTreeWidget* tree = preview.outlineTree();
    ASSERT_EQ(tree->topLevelItemCount(), 200);
    EXPECT_FALSE(tree->isHidden());
    QTreeWidgetItem* last = tree->topLevelItem(199);
    EXPECT_EQ(last->text(0), QStringLiteral("Клиент 200"));
    emit tree->itemClicked(last, 0);
    EXPECT_EQ(preview.currentPage(), preview.pageCount());
    // A report without outline entries has no outline to show.
    Fixture plain(3);
    preview.setDocument(plain.engine.prepare());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(tree->isHidden());
}

TEST(ReportPreview, PageSetupLaysTheReportOutAgain) {
    Fixture f(200);
    ReportPreview preview;
    preview.setDocument(f.engine.prepare());
    const int portrait = preview.pageCount();
    preview.setPreparer([&](const PageSetup& s) { return f.engine.prepare({}, s); }, PageSetup{});
    PageSetup landscape;
    landscape.landscape = true;
    ASSERT_TRUE(preview.applyPageSetup(landscape));
    EXPECT_GT(preview.pageCount(), portrait);
    EXPECT_GT(preview.document().pages[0].size.width(), preview.document().pages[0].size.height());
    EXPECT_TRUE(preview.pageSetup().landscape);
    PageSetup impossible;
    impossible.marginLeft = impossible.marginRight = 150;
    QStringList messages;
    closeNextModal(&messages);
    EXPECT_FALSE(preview.applyPageSetup(impossible));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(preview.pageSetup().landscape) << "the last good setup stays";

    PageSetupDialog dialog(landscape);
    EXPECT_EQ(dialog.setup(), landscape);
    auto* paper = dialog.findChild<QComboBox*>(QStringLiteral("paper"));
    ASSERT_NE(paper, nullptr);
    EXPECT_TRUE(paper->currentText().startsWith(QStringLiteral("A4")));
    paper->setCurrentIndex(2); // A5
    EXPECT_EQ(dialog.setup().paperWidth, 148);
    EXPECT_EQ(dialog.setup().paperHeight, 210);
}

TEST(ExportOptionsDialog, ReturnsTheOptionsOfItsFormat) {
    ExportOptionsDialog csv(ExportFormat::Csv, defaultExportOptions(ExportFormat::Csv), 5, 3,
                            false);
    EXPECT_TRUE(csv.options().continuous);
    csv.findChild<QComboBox*>(QStringLiteral("separator"))->setCurrentIndex(1);
    csv.findChild<QComboBox*>(QStringLiteral("encoding"))->setCurrentIndex(1);
    const ExportOptions o = csv.options();
    EXPECT_EQ(o.csvSeparator, QLatin1Char(','));
    EXPECT_EQ(o.csvEncoding, TextEncoding::Windows1251);
    EXPECT_EQ(o.fromPage, 0);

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
    auto* date = dialog.findChild<QDateEdit*>(QStringLiteral("С"));
    auto* count = dialog.findChild<QSpinBox*>(QStringLiteral("Сколько"));
    auto* who = dialog.findChild<QLineEdit*>(QStringLiteral("Кто"));
    ASSERT_TRUE(date && count && who);
    EXPECT_EQ(date->date(), QDate(2024, 1, 2));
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
    tree->setCurrentItem(head);

    QTableWidget* props = designer.propertyTable();
    int widthRow = -1;
    for (int r = 0; r < props->rowCount(); ++r)
        if (props->item(r, 0)->text() == QStringLiteral("Ширина"))
            widthRow = r;
    ASSERT_GE(widthRow, 0);
    props->item(widthRow, 1)->setText(QStringLiteral("250"));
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
    QTextCursor c = designer.textEditor()->textCursor();
    c.movePosition(QTextCursor::End);
    designer.textEditor()->setTextCursor(c);
    emit designer.pickList()->itemDoubleClicked(var, 0);
    EXPECT_EQ(o.text, QStringLiteral("Номер: [Код_Документа]"));

    QTreeWidgetItem* fn = findItem(designer.pickList(), QStringLiteral("Пропись(<Число>)"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->parent()->text(0), QStringLiteral("Дополнительные функции"));

    designer.refreshPreview();
    ASSERT_EQ(designer.preview()->pageCount(), 1);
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
    ASSERT_EQ(props->item(0, 0)->text(), QStringLiteral("Имя"));
    props->item(0, 1)->setText(QStringLiteral("Продажи"));
    EXPECT_EQ(f.engine.reportTemplate().datasets.at(0).name, QStringLiteral("Продажи"));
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
    int row = -1;
    for (int r = 0; r < props->rowCount(); ++r)
        if (props->item(r, 0)->text() == QStringLiteral("Оглавление"))
            row = r;
    ASSERT_GE(row, 0);
    props->item(row, 1)->setText(QStringLiteral("Клиент [Sales.CLIENT]"));
    const ReportBand& rows = f.engine.reportTemplate().pages[0].bands[1];
    EXPECT_EQ(rows.outline, QStringLiteral("Клиент [Sales.CLIENT]"));
    EXPECT_TRUE(parseTemplate(f.engine.saveTemplate()).pages[0].bands[1].outline == rows.outline);
    designer.refreshPreview();
    ASSERT_EQ(designer.preview()->document().outline.size(), 3u);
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
    designer.addBand(BandType::GroupHeader);
    const ReportBand& rows = f.engine.reportTemplate().pages[0].bands[1];
    ASSERT_EQ(rows.children.size(), 1u);
    EXPECT_EQ(rows.children[0].type, BandType::GroupHeader);
    designer.addObject(ReportObject::Type::Text);
    ASSERT_EQ(rows.children[0].objects.size(), 1u);
    // What the designer builds is a template that reads back.
    EXPECT_NO_THROW(parseTemplate(f.engine.saveTemplate()));

    tree->setCurrentItem(findItem(tree, QStringLiteral("Sales")));
    QStringList messages;
    closeNextModal(&messages);
    designer.checkSql();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("CLIENT")));
    EXPECT_NE(findItem(designer.pickList(), QStringLiteral("CLIENT")), nullptr);
}

TEST(ReportDesigner, OpensAndSavesThroughTheHostHandlers) {
    Fixture f;
    ReportDesigner designer(f.engine);
    QString stored;
    designer.setSaveHandler([&](const QString& xml) {
        stored = xml;
        return true;
    });
    designer.setLoadHandler([](ReportEngine& engine) {
        engine.loadTemplate(QStringLiteral("<report><page name=\"Другая\"><band type=\"summary\" "
                                           "height=\"20\"/></page></report>"));
        return true;
    });
    designer.textEditor()->setPlainText(QStringLiteral("x"));
    EXPECT_TRUE(designer.saveReport());
    EXPECT_EQ(stored, f.engine.saveTemplate());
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
    tabs->setCurrentIndex(1);
    EXPECT_EQ(designer.xmlEditor()->toPlainText(), f.engine.saveTemplate());
    designer.xmlEditor()->setPlainText(
        QString(designer.xmlEditor()->toPlainText())
            .replace(QStringLiteral("Page1"), QStringLiteral("Лист")));
    designer.xmlEditor()->document()->setModified(true); // as typing does
    tabs->setCurrentIndex(0);
    EXPECT_EQ(f.engine.reportTemplate().pages.at(0).name, QStringLiteral("Лист"));

    tabs->setCurrentIndex(1);
    designer.xmlEditor()->setPlainText(QStringLiteral("<report"));
    designer.xmlEditor()->document()->setModified(true);
    closeNextModal();
    tabs->setCurrentIndex(0);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(f.engine.reportTemplate().pages.at(0).name, QStringLiteral("Лист"));
}

TEST(ReportDesigner, PreviewShowsTheErrorOfABadTemplate) {
    Fixture f;
    f.engine.loadTemplate(
        QStringLiteral("<report><page><band type=\"summary\" "
                       "height=\"20\"><text>[Нет]</text></band></page></report>"));
    ReportDesigner designer(f.engine);
    EXPECT_TRUE(designer.previewMessage()->text().contains(QStringLiteral("Нет")));
}

} // namespace
