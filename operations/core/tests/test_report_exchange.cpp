/*
 * Checks how report templates travel as XML files, first in memory and then through a database.
 * The in-memory tests write a record to bytes, read it back, and pin down the output, the error
 * texts, the file names and the kind captions. The database tests share a fixture holding a
 * scripted list and a temporary folder: files are imported through the list or rows exported to
 * the folder, and the result is read back. Some tests look rows up by the ids 1, 2 and 3, so the
 * table must be empty when a test starts.
 */
#include "ScriptedList.h"
#include "fb/FbQuery.h"
#include "operations/ReportExchange.h"
#include "operations/ReportForms.h"
#include "operations/Rights.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// An ASSERT macro leaves only the function it stands in, so a failed open marks the test as failed
// but the caller goes on. The macro also needs this function to return void.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The error text of what the call throws; empty when it throws nothing.
template <class F> QString thrownText(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

TEST(ReportExchangeFile, EveryTextComesBackAsItWasWritten) {
    // XML readers turn raw line breaks and tabs inside an attribute value into spaces, so these
    // texts survive only if the writer stores such characters as references. The last entry is a
    // null string, which Qt compares equal to an empty one.
    const QString texts[] = {
        u8("просто текст"),
        u8("& < > \" ' &amp; &#10;"),
        u8("строка 1\nстрока 2\r\nстрока 3\rконец"),
        u8("\tотступ\t\tи табуляция"),
        u8("  пробелы по краям  "),
        u8("<report version=\"1\"><page/></report>"),
        u8("эмодзи 😀 и ё"),
        QString(),
    };
    for (const QString& t : texts) {
        const QByteArray bytes = WriteReportExchange({t, u8("1.0.0.1"), t, 3});
        const ReportExchange back = ReadReportExchange(bytes, u8("x.mer"));
        EXPECT_EQ(back.name, t) << t.toStdString();
        EXPECT_EQ(back.body, t) << t.toStdString();
        EXPECT_EQ(back.kind, 3);
    }
}

TEST(ReportExchangeFile, DeclarationWithoutEncodingAndAttributesInOrder) {
    const QByteArray bytes = WriteReportExchange({u8("Чек"), u8("1.2.3.4"), u8("a\nb"), 1});
    EXPECT_EQ(QString::fromUtf8(bytes),
              u8("<?xml version=\"1.0\"?>\n<Отчет Наименование=\"Чек\" ВерсияПО=\"1.2.3.4\" "
                 "Шаблон=\"a&#10;b\" Тип=\"1\"/>\n"));
}

TEST(ReportExchangeFile, CharactersXmlCannotHoldAreRefused) {
    // XML 1.0 has no way to write U+0001, not even as a reference, so the writer has to throw
    // rather than make a file that no reader accepts.
    EXPECT_THROW(WriteReportExchange({u8("a\x01z"), {}, {}, 0}), ReportExchangeError);
}

TEST(ReportExchangeFile, KindIsZeroWhenMissingOrEmpty) {
    // A missing and an empty Тип both give 0, blanks around a number are dropped, so " 4 " gives
    // 4, and a negative number is kept. The version text is not checked, and a comment inside the
    // element is ignored.
    const struct {
        const char* xml;
        int kind;
    } cases[] = {
        {"<Отчет Наименование=\"a\" Шаблон=\"b\"/>", 0},
        {"<?xml version=\"1.0\"?><Отчет Тип=\"\"/>", 0},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Отчет Тип=\" 4 \"/>", 4},
        {"<Отчет Тип=\"-2\" ВерсияПО=\"мусор\"><!-- комментарий --></Отчет>", -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadReportExchange(c.xml, u8("x.mer")).kind, c.kind) << c.xml;
}

TEST(ReportExchangeFile, WhatIsNoExchangeFileIsRefusedWithTheFileNamed) {
    // Each says is a piece the message must contain: the wrong root element, the bad kind in its
    // quotes, or a word for broken XML or a document type. 1.5 is refused, not rounded.
    const struct {
        const char* xml;
        const char* says;
    } cases[] = {
        {"<Report Тип=\"1\"/>", "<Report>"},
        {"<Отчет Тип=\"abc\"/>", "«abc»"},
        {"<Отчет Тип=\"1.5\"/>", "«1.5»"},
        {"<Отчет Тип=\"1\">", "XML"},
        {"", "XML"},
        {"<?xml version=\"1.0\"?><!DOCTYPE Отчет [<!ENTITY a \"aaaa\">]><Отчет Шаблон=\"&a;\"/>",
         "DTD"},
    };
    for (const auto& c : cases) {
        const QString text =
            thrownText([&] { ReadReportExchange(c.xml, u8("/папка/старый отчет.mer")); });
        EXPECT_TRUE(text.contains(u8("«/папка/старый отчет.mer»"))) << text.toStdString();
        EXPECT_TRUE(text.contains(u8(c.says))) << text.toStdString();
    }
}

TEST(ReportExchangeFile, NamesAreCleanedAndEqualNamesNumbered) {
    EXPECT_EQ(CleanReportFileName(u8("Отчет: кассы?")), u8("Отчет- кассы-"));
    EXPECT_EQ(CleanReportFileName(u8("a\\b/c!d*e.f")), u8("a-b-c-d-e.f"));
    // Numbering works on the cleaned names: A/B and A:B both become A-B, so the second gets (2).
    // The second Чек takes Чек (2), and the template really called that has to move on to Чек (2)
    // (2).
    EXPECT_EQ(ReportExportFileNames(
                  {u8("Отчет: кассы?"), u8("Чек"), u8("A/B"), u8("A:B"), u8("Чек"), u8("Чек (2)")}),
              (QStringList{u8("Отчет- кассы-.mer"), u8("Чек.mer"), u8("A-B.mer"), u8("A-B (2).mer"),
                           u8("Чек (2).mer"), u8("Чек (2) (2).mer")}));
}

TEST(ReportKinds, CaptionsAndTheCardsOrder) {
    EXPECT_EQ(ReportKindCaption(0), u8("Общие"));
    EXPECT_EQ(ReportKindCaption(3), u8("Кабинеты"));
    EXPECT_EQ(ReportKindCaption(9), u8("9"));
    QList<int> order;
    for (const auto& [kind, caption] : ReportKindCardItems()) {
        order << kind;
        EXPECT_EQ(caption, ReportKindCaption(kind));
    }
    EXPECT_EQ(order, (QList<int>{0, 1, 2, 4, 3}));
}

// --- With the database -----------------------------------------------------------------------

class ReportTemplates : public ::testing::Test {
protected:
    ReportTemplates() : s(ReportFormListDefinition()) {}

    QString mer(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    int count() {
        FbQuery q(s.db().conn(), QStringLiteral("select count(*) from SPR_REP_FORMS"));
        return q.scalar().toInt();
    }
    int add(const QString& name, int kind, int idx, int fav, const QString& body = {}) {
        s.card = [&](FbDataset& d) {
            d.setField("FORM_NAME", name);
            d.setField("FORM_TIP", kind);
            d.setField("IDX", idx);
            d.setField("IS_FAV", fav);
            d.setField("FORM_BODY", body);
        };
        EXPECT_TRUE(s.list().add());
        return s.list().dataset().field("ID_FORM").toInt();
    }

    ScriptedList s;
    QTemporaryDir dir;
    // The order here sets the order of the values in the expected strings, where an empty column
    // leaves nothing between its bars.
    const QStringList columns{QStringLiteral("FORM_NAME"),  QStringLiteral("FORM_TIP"),
                              QStringLiteral("IDX"),        QStringLiteral("IS_FAV"),
                              QStringLiteral("USER_LEVEL"), QStringLiteral("KOMMENT")};
};

TEST_F(ReportTemplates, ImportingAFileTwiceGivesConsecutiveTemplates) {
    const QString file =
        mer(u8("чек.mer"), WriteReportExchange({u8("Чек"), u8("9.9.9.9"), u8("<report/>"), 1}));
    // This row takes id 1, so the two imports are 2 and 3. Its IDX 5 and favourite mark would show
    // up in them if the import took over values from an existing row.
    add(u8("Уже есть"), 0, 5, 1);
    ImportReportFiles(s.list(), {file, file});
    // As another workstation sees them: IDX 0, no favourite, level or comment.
    EXPECT_EQ(s.stored(columns, 2), u8("Чек|1|0|||"));
    EXPECT_EQ(s.stored(columns, 3), u8("Чек|1|0|||"));
    EXPECT_EQ(s.stored({QStringLiteral("FORM_BODY")}, 3), u8("<report/>"));
}

TEST_F(ReportTemplates, AUserWithoutTheRightToEditReportsImportsNothing) {
    const QString file = mer(u8("a.mer"), WriteReportExchange({u8("A"), {}, u8("тело"), 2}));
    // Only one right is withheld, so the refusal can come from nothing else. It is reported
    // through the list's errors and not thrown.
    s.list().userHasRight = [](int right) { return right != Law::ReportsEdit; };
    ImportReportFiles(s.list(), {file});
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(s.errors, QStringList{u8(RightTexts::kNoReportsEdit)});
}

TEST_F(ReportTemplates, AFailedFileStopsTheImportAndKeepsTheEarlierOnes) {
    const QString good = mer(u8("a.mer"), WriteReportExchange({u8("A"), {}, u8("тело"), 2}));
    // Тип is a word and not a number, so reading this file throws. The file before it is already
    // stored, and the one after it is not imported.
    const QString badKind = mer(u8("b.mer"), "<Отчет Наименование=\"B\" Тип=\"два\"/>");
    const QString later = mer(u8("c.mer"), WriteReportExchange({u8("C"), {}, {}, 0}));
    const QString text = thrownText([&] { ImportReportFiles(s.list(), {good, badKind, later}); });
    EXPECT_TRUE(text.contains(badKind)) << text.toStdString();
    EXPECT_EQ(s.stored(columns, 1), u8("A|2|0|||"));
    EXPECT_EQ(count(), 1);
}

TEST_F(ReportTemplates, ARowTheDatabaseRefusesIsCancelled) {
    // FORM_NAME holds 250 characters.
    const QString tooLong =
        mer(u8("long.mer"), WriteReportExchange({QString(300, QLatin1Char('x')), {}, {}, 0}));
    EXPECT_FALSE(thrownText([&] { ImportReportFile(s.list(), tooLong); }).isEmpty());
    // The failed row must leave the dataset completely; a row or update left pending could be sent
    // along with the next import.
    EXPECT_EQ(s.list().dataset().rowCount(), 0);
    EXPECT_FALSE(s.list().dataset().hasPendingUpdates());
    const QString good = mer(u8("a.mer"), WriteReportExchange({u8("A"), {}, {}, 0}));
    EXPECT_EQ(ImportReportFile(s.list(), good), 1);
    EXPECT_EQ(count(), 1);
}

TEST_F(ReportTemplates, ExportedTemplatesReadBackAndEqualNamesDoNotOverwrite) {
    const QString body = u8("<report>\n\t<!-- & < \" ' -->\n</report>");
    const int a = add(u8("Отчет: кассы?"), 4, 1, 1, body);
    const int b = add(u8("Отчет- кассы-"), 0, 2, 0, u8("второй"));
    // Files are named in the order of the ids asked for: b comes first and keeps the plain name, a
    // cleans to the same name and gets (2), and 999 has no row and adds no entry.
    const QStringList files =
        ExportReportsToFolder(s.db().conn(), {b, a, 999}, dir.path(), u8("1.0.0.1"));
    EXPECT_EQ(files, (QStringList{dir.filePath(u8("Отчет- кассы-.mer")),
                                  dir.filePath(u8("Отчет- кассы- (2).mer"))}));
    const ReportExchange back = ReadReportExchange(readFile(files[1]), files[1]);
    EXPECT_EQ(back.name, u8("Отчет: кассы?"));
    EXPECT_EQ(back.body, body);
    EXPECT_EQ(back.kind, 4);
    EXPECT_EQ(ReadReportExchange(readFile(files[0]), files[0]).body, u8("второй"));

    // One template to a name as typed; a deleted one writes nothing.
    const QString typed = dir.filePath(u8("как: набрано"));
    EXPECT_TRUE(ExportReportToFile(s.db().conn(), a, typed, {}));
    EXPECT_EQ(ReadReportExchange(readFile(typed), typed).body, body);
    EXPECT_FALSE(ExportReportToFile(s.db().conn(), 999, dir.filePath(u8("нет.mer")), {}));
    EXPECT_FALSE(QFile::exists(dir.filePath(u8("нет.mer"))));
}

TEST_F(ReportTemplates, AnUnwritableFolderIsNamedAndEarlierFilesStay) {
    const int a = add(u8("A"), 0, 1, 0);
    const QString missing = dir.filePath(u8("нет папки"));
    const QString text =
        thrownText([&] { ExportReportsToFolder(s.db().conn(), {a}, missing, {}); });
    EXPECT_TRUE(text.contains(QDir(missing).filePath(u8("A.mer")))) << text.toStdString();

    const QString kept = dir.filePath(u8("A.mer"));
    writeFile(kept, "старое содержимое");
    // Write permission is taken from the folder and not from the file, so no new file can be made
    // beside the old one, while the old one itself could still be opened for writing.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool refused =
        !thrownText([&] { ExportReportToFile(s.db().conn(), a, kept, {}); }).isEmpty();
    // Given back before the check, so that the temporary folder can be emptied when the fixture
    // goes.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (refused) { // root may write anywhere
        EXPECT_EQ(readFile(kept), QByteArray("старое содержимое"));
    }
}

TEST_F(ReportTemplates, TheShippedTemplatesInstallWithOrderAndFavourites) {
    const QString folder = QStringLiteral(BRINDOVA_SOURCE_DIR "/db/reports");
    const int n = InstallShippedReports(s.db().conn(), folder);
    ASSERT_EQ(n, 7);
    // A second connection sees only what the installer has committed.
    auto other = s.db().attachAgain();
    FbQuery q(*other, QStringLiteral("select FORM_TIP, FORM_NAME, IS_FAV, IDX, FORM_BODY "
                                     "from SPR_REP_FORMS order by FORM_TIP, IDX"));
    q.exec();
    QStringList rows;
    while (q.next()) {
        // Passing both strings to one arg() call fills %2 and %3 together, so a percent sign in a
        // name is not taken for a placeholder. The star marks a favourite, and sorting by IDX
        // within a kind checks the shipped order.
        rows << QStringLiteral("%1 %2%3")
                    .arg(q.value(0).toInt())
                    .arg(q.value(1).toString(), q.value(2).toInt() == 1 ? u8("*") : QString());
        EXPECT_TRUE(q.value(4).toString().startsWith(u8("<report")))
            << q.value(1).toString().toStdString();
    }
    EXPECT_EQ(rows, (QStringList{u8("0 Продажи за период"),
                                 u8("0 Движение денег по кассам за период"), u8("1 Товарный чек*"),
                                 u8("1 Акт оказанных услуг"), u8("2 Кассовый ордер*"),
                                 u8("3 Загрузка кабинета"), u8("4 Отчет по смене*")}));
}

} // namespace
