// The prepared report beyond its pages: the file it is saved to, its outline, finding text in
// it, laying it out on other paper, and mailing an export.
#include "ReportFixtures.h"
#include "TestPrinters.h"
#include "base/Decimal.h"
#include "report/MailSender.h"
#include "report/PreparedReport.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace brindova::report;

namespace {

// The tests reach into this template by position: bands[1] is Rows and its children[0] is the
// group heading, so moving bands means changing those indexes too. Lines runs for each sale
// through :ID_DOC. The %1 inside the image is filled with the logo by QString::arg, so other text
// here must not contain a percent sign followed by a digit.
const char* kTemplate = R"x(<report>
  <dataset name="Sales"><sql>select * from DOC_EXP where ID_SMENA = :Код_Смены order by HALL</sql></dataset>
  <dataset name="Lines" master="Sales"><sql>select * from DOC_EXP_CNT where ID_DOC = :ID_DOC</sql></dataset>
  <page>
    <band type="reportTitle" height="30"><text width="500" height="30">Продажи</text>
      <image name="Logo" left="600" width="40" height="20">%1</image></band>
    <band type="masterData" name="Rows" dataset="Sales" height="20" outline="[Sales.CLIENT]">
      <text name="Client" width="300" height="20" frame="left,bottom" fill="#ffeecc" color="#102030" italic="true">[Sales.CLIENT]</text>
      <text name="Summa" left="300" width="150" height="20" align="right" valign="center" formatKind="number" format="#,##0.00">[Sales.SUMMA]</text>
      <band type="groupHeader" height="20" condition="Sales.HALL"><text width="450" height="20">Зал [Sales.HALL]</text></band>
      <band type="detailData" dataset="Lines" height="18" outline="Товар [Lines.NAME]"><text left="20" width="300" height="18">[Lines.NAME]</text></band>
    </band>
    <band type="pageFooter" height="20"><line width="400" height="0"/><text width="300" height="20">Страница [Page#]</text></band>
  </page>
</report>)x";

// The colour is half transparent (alpha 128), so a save that dropped the alpha channel would show
// up in expectSame. Base64 lets the PNG stand as plain text inside the XML.
QString logo() {
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(QColor(200, 10, 10, 128));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return QString::fromLatin1(png.toBase64());
}

// A loaded engine with its data, ready for prepare(). The source is declared before the engine, so
// it is destroyed after the engine that was given its address. Six rows do for tests of content;
// those that need several pages ask for 60.
struct Sales {
    MemoryDataSource source;
    ReportEngine engine;
    explicit Sales(int rows = 6) {
        source.addTable(QString::fromUtf8(fixtures::kSalesSql), fixtures::sales(rows));
        source.addTable(QString::fromUtf8(fixtures::kLinesSql), fixtures::lines());
        engine.setDataSource(&source);
        engine.variables().set(QStringLiteral("Код_Смены"), 1, QStringLiteral("Контекст"));
        engine.loadTemplate(QString::fromUtf8(kTemplate).arg(logo()));
    }
};

// The sizes are asserted before the loops index both sides. A failed ASSERT leaves only this
// function, so the calling test goes on after it.
void expectSame(const ReportDocument& a, const ReportDocument& b) {
    ASSERT_EQ(a.pages.size(), b.pages.size());
    EXPECT_EQ(a.outline, b.outline);
    for (size_t p = 0; p < a.pages.size(); ++p) {
        const DocPage& x = a.pages[p];
        const DocPage& y = b.pages[p];
        EXPECT_EQ(x.size, y.size);
        EXPECT_EQ(x.bands, y.bands);
        ASSERT_EQ(x.items.size(), y.items.size());
        for (size_t i = 0; i < x.items.size(); ++i) {
            const DocItem& m = x.items[i];
            const DocItem& n = y.items[i];
            EXPECT_EQ(m.type, n.type);
            EXPECT_EQ(m.name, n.name);
            EXPECT_EQ(m.rect, n.rect);
            EXPECT_EQ(m.text, n.text);
            EXPECT_EQ(m.lines, n.lines);
            EXPECT_EQ(m.font, n.font);
            EXPECT_EQ(m.alignment, n.alignment);
            EXPECT_EQ(m.wordWrap, n.wordWrap);
            EXPECT_EQ(m.textColor, n.textColor);
            EXPECT_EQ(m.frame, n.frame);
            EXPECT_EQ(m.frameWidth, n.frameWidth);
            EXPECT_EQ(m.frameColor, n.frameColor);
            EXPECT_EQ(m.fillColor, n.fillColor);
            // QImage counts a different pixel format as a difference, and a picture decoded from a
            // file may come back in another one. With both in ARGB32 only the points are compared.
            EXPECT_EQ(m.image.convertToFormat(QImage::Format_ARGB32),
                      n.image.convertToFormat(QImage::Format_ARGB32));
            EXPECT_EQ(m.value, n.value);
            // Variants of different number types can compare equal, such as an integer 7 and a
            // double 7.0, so the type is checked on its own.
            EXPECT_EQ(m.value.typeId(), n.value.typeId());
            EXPECT_EQ(m.numberFormat, n.numberFormat);
            EXPECT_EQ(m.band, n.band);
        }
    }
}

TEST(PreparedReport, SavedAndOpenedPageForPage) {
    Sales s(60);
    const ReportDocument doc = s.engine.prepare();
    ASSERT_GE(doc.pages.size(), 2u);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Смена.bprep"));
    savePreparedReport(doc, file);
    const ReportDocument back = loadPreparedReport(file);
    expectSame(doc, back);
    // Numbers keep their kind, and the logo of the title is stored once.
    const DocItem& sum = doc.pages[0].items[4];
    // Item 4 is the amount of the first sale: the title text, the logo, the group heading and the
    // client come before it. The name check stops the test if that order changes.
    ASSERT_EQ(sum.name, QStringLiteral("Summa"));
    EXPECT_EQ(back.pages[0].items[4].value.typeId(), QMetaType::Double);
    // Equal bytes mean that nothing the writer stores was lost or altered by reading, and that
    // writing the same content twice gives the same file.
    EXPECT_EQ(writePreparedReport(back), writePreparedReport(doc));
}

TEST(PreparedReport, RefusesWhatIsNotAPreparedReport) {
    Sales s;
    const QByteArray good = writePreparedReport(s.engine.prepare());
    EXPECT_NO_THROW(readPreparedReport(good));
    QByteArray newer = good;
    // The signature takes the first 8 bytes and the version the next 4, low byte first, so byte 8
    // alone changes the version. This works while the version fits in one byte.
    newer[8] = char(kPreparedReportVersion + 1);
    QByteArray zero = good;
    zero[8] = 0;
    // A page larger than any paper (6 m square).
    ReportDocument wide;
    // The writer has to accept this size, 6000 mm against a limit of 5000, because the refusal is
    // expected from the reader.
    wide.pages.resize(1);
    wide.pages[0].size = QSizeF(6000 * kUnitsPerMm, 6000 * kUnitsPerMm);
    // Each case names the part of the message it must produce, so a file refused for the wrong
    // reason fails too. In the last one the picture count is 0 and the page count reads 0x7fffffff
    // with nothing after it: a reader that reserved room by that count would ask for over two
    // billion pages. Its length of 8 is given because the literal holds zero bytes.
    const struct {
        const char* what;
        QByteArray data;
        const char* message;
    } cases[] = {
        {"empty", QByteArray(), "не является подготовленным отчетом"},
        {"a template", QByteArray("<report/>"), "не является подготовленным отчетом"},
        {"a newer version", newer, "более новой версией"},
        {"version 0, which no program wrote", zero, "поврежден"},
        {"a page beyond the largest paper", writePreparedReport(wide),
         "Страница подготовленного отчета больше 5000 мм"},
        {"cut short", good.left(good.size() / 2), "поврежден"},
        {"a byte too many", good + 'x', "поврежден"},
        {"a page count past the data", good.left(12) + QByteArray("\0\0\0\0\xff\xff\xff\x7f", 8),
         "поврежден"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // EXPECT_THROW would not show the message, so the exception is caught by hand; getting
        // past the read is itself a failure.
        try {
            readPreparedReport(c.data);
            ADD_FAILURE() << "read";
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                << e.message().toStdString();
        }
    }
    QTemporaryDir dir;
    // A missing file and a directory that does not exist are reported with the same exception type
    // as damaged content, so a caller needs one handler.
    EXPECT_THROW(loadPreparedReport(dir.filePath(QStringLiteral("нет.bprep"))), ReportError);
    EXPECT_THROW(savePreparedReport({}, QStringLiteral("/nonexistent-dir/x.bprep")), ReportError);
}

// A picture of 5600 × 5600 points (31 million) that takes 4 KB as PNG.
QImage largePicture() {
    // At one bit a point the picture takes 5600 × 5600 / 8 = 3.9 MB here; at four bytes a point it
    // would take 125 MB.
    QImage image(5600, 5600, QImage::Format_Mono);
    image.fill(0);
    return image;
}

// The pictures of a file are decoded only where a page shows them, and all those shown together
// are bounded: a small file of large pictures cannot fill the memory.
TEST(PreparedReport, PicturesAreDecodedWhereShownAndBoundedTogether) {
    // Pictures a page shows: four of them (125 million points) are read, a fifth is too many.
    auto showing = [](int pictures) {
        ReportDocument doc;
        doc.pages.resize(1);
        doc.pages[0].size = QSizeF(794, 1123);
        for (int i = 0; i < pictures; ++i) {
            DocItem item;
            item.type = ReportObject::Type::Image;
            // The picture is shown at only 16 by 16, which does not help it: the limit counts
            // decoded points. Four make 125,440,000 and pass, five make 156,800,000 and do not,
            // although they all look alike.
            item.rect = QRectF(10, 10 + 20 * i, 16, 16);
            item.image = largePicture();
            doc.pages[0].items.push_back(item);
        }
        return writePreparedReport(doc);
    };
    const QByteArray four = showing(4);
    EXPECT_LT(four.size(), 100'000);
    const ReportDocument read = readPreparedReport(four);
    ASSERT_EQ(read.pages.at(0).items.size(), 4u);
    EXPECT_EQ(read.pages[0].items[3].image.size(), QSize(5600, 5600));
    try {
        readPreparedReport(showing(5));
        ADD_FAILURE() << "five large pictures were read";
    } catch (const ReportError& e) {
        // The number in the message comes from the constant, so changing the limit keeps this text
        // right, but the counts of four and five would need another look.
        EXPECT_EQ(e.message(),
                  QStringLiteral("Рисунки подготовленного отчета слишком велики: вместе больше "
                                 "%1 млн точек")
                      .arg(kMaxPreparedPicturePixels / 1'000'000));
    }
    // Thirty-two that no page shows, as a file made by hand can list them, cost nothing.
    QByteArray unused = four.left(12); // signature and version
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        largePicture().save(&b, "PNG");
    }
    // Numbers in the file are little-endian whatever the machine, so the bytes are converted and
    // not copied from memory.
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    unused += u32(32);
    for (int i = 0; i < 32; ++i)
        unused += u32(quint32(png.size())) + png;
    unused += u32(0) + u32(0); // no pages, no outline
    EXPECT_TRUE(readPreparedReport(unused).pages.empty());
}

// Files of version 1 as written by hand after the format (the fuzz target's seeds): a later
// program still reads them.
TEST(PreparedReport, ReadsTheFilesOfVersionOne) {
    // The path is fixed at build time, so the test needs the source tree at hand when it runs.
    // Changing a seed for the fuzz target changes what is checked here.
    const QString seeds =
        QStringLiteral(BRINDOVA_SOURCE_DIR "/platform/report/fuzz/corpus/fuzz_report_prepared/");
    const ReportDocument one = loadPreparedReport(seeds + QStringLiteral("one-page"));
    ASSERT_EQ(one.pages.size(), 1u);
    ASSERT_EQ(one.pages[0].items.size(), 3u);
    EXPECT_EQ(one.pages[0].items[0].text, QStringLiteral("Продажи за смену"));
    EXPECT_EQ(one.pages[0].items[1].value, QVariant(1234.56));
    EXPECT_EQ(one.pages[0].items[1].numberFormat, QStringLiteral("#,##0.00"));
    EXPECT_EQ(one.pages[0].items[1].fillColor, QColor(0xff, 0xee, 0xcc));
    EXPECT_EQ(one.pages[0].items[2].type, ReportObject::Type::Line);
    EXPECT_EQ(one.pages[0].bands[1].name, QStringLiteral("Rows"));
    ASSERT_EQ(one.outline.size(), 1u);
    // at() throws when there is no child, which fails the test instead of reading past the end.
    EXPECT_EQ(one.outline[0].children.at(0).text, QStringLiteral("Иванов"));
    const ReportDocument image = loadPreparedReport(seeds + QStringLiteral("with-image"));
    ASSERT_EQ(image.pages.at(0).items.size(), 2u);
    EXPECT_EQ(image.pages[0].items[0].image.size(), QSize(4, 2));
    EXPECT_EQ(image.pages[0].items[1].value, QVariant(qint64(7)));
    EXPECT_THROW(loadPreparedReport(seeds + QStringLiteral("cut-short")), ReportError);
}

// Version 3 keeps money as the exact decimal and what each text shows; a decimal cannot stand
// in a file of an earlier version.
TEST(PreparedReport, KeepsExactDecimalsSinceVersionThree) {
    const QString seeds =
        QStringLiteral(BRINDOVA_SOURCE_DIR "/platform/report/fuzz/corpus/fuzz_report_prepared/");
    QFile f(seeds + QStringLiteral("with-decimals"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    const ReportDocument doc = readPreparedReport(file);
    ASSERT_EQ(doc.pages.at(0).items.size(), 2u);
    const DocItem& sum = doc.pages[0].items[0];
    EXPECT_EQ(sum.value, QVariant::fromValue(Decimal{303750, 2}));
    EXPECT_EQ(sum.numberFormat, QStringLiteral("#,##0.00"));
    EXPECT_EQ(sum.field, QStringLiteral("SYMA"));
    EXPECT_TRUE(doc.pages[0].items[1].field.isEmpty());
    // The bytes can match only while the seed has the version that the writer puts out. Raising
    // the format version means comparing with a new file here, while this one must still be
    // readable.
    EXPECT_EQ(writePreparedReport(doc), file);
    QByteArray older = file;
    // Only the declared version changes, the content stays the same, so the refusal is due to a
    // decimal standing in a version 2 file.
    older[8] = 2;
    EXPECT_THROW(readPreparedReport(older), ReportError);
}

TEST(Outline, GroupsAndMarkedBandsFormATreeWithTheirPages) {
    Sales s(60);
    const ReportDocument doc = s.engine.prepare();
    // Halls (groups, as their heading reads) at the top, their sales (marked rows) under them,
    // lines under the sales.
    ASSERT_EQ(doc.outline.size(), 3u);
    EXPECT_EQ(doc.outline[0].text, QStringLiteral("Зал Баня"));
    EXPECT_EQ(doc.outline[1].text, QStringLiteral("Зал Сауна"));
    EXPECT_EQ(doc.outline[2].text, QStringLiteral("Зал Хаммам"));
    // The 60 sales fall evenly into three halls, 20 in each.
    EXPECT_EQ(doc.outline[0].children.size(), 20u);
    const OutlineEntry& first = doc.outline[0].children[0];
    EXPECT_EQ(first.text, QStringLiteral("Клиент 1"));
    ASSERT_EQ(first.children.size(), 2u);
    EXPECT_EQ(first.children[1].text, QStringLiteral("Товар Полотенце"));
    // A sale without lines still has its own entry, just with nothing under it.
    EXPECT_TRUE(doc.outline[0].children[1].children.empty());
    // Each entry names the page it was printed on and where.
    const OutlineEntry& last = doc.outline[2].children.back();
    EXPECT_EQ(last.text, QStringLiteral("Клиент 60"));
    EXPECT_EQ(last.page, int(doc.pages.size()));
    EXPECT_EQ(doc.pagesWithText(QStringLiteral("Клиент 60")), QList<int>{last.page});
    // Outline pages are counted from 1 as printed, the vector from 0.
    const DocPage& page = doc.pages[size_t(last.page - 1)];
    const auto it = std::find_if(page.items.begin(), page.items.end(), [](const DocItem& i) {
        return i.text == QStringLiteral("Клиент 60");
    });
    ASSERT_NE(it, page.items.end());
    // The client text has no top of its own in the template, so its top on the page is that of its
    // band, which is the place the outline records.
    EXPECT_DOUBLE_EQ(it->rect.top(), last.top);
    // A second pass (no total pages here) or not: the outline is not doubled.
    EXPECT_EQ(s.engine.prepare().outline, doc.outline);
    // A group heading without a text is listed by its group's value.
    s.engine.reportTemplate().pages[0].bands[1].children[0].objects.clear();
    EXPECT_EQ(s.engine.prepare().outline[1].text, QStringLiteral("Сауна"));
}

TEST(Outline, ABadOutlineTextNamesTheBand) {
    Sales s;
    // The expression names a dataset the template lacks. It is set after loading, so the error
    // must come from prepare(), and the message has to name the band for the template to be
    // corrected.
    s.engine.reportTemplate().pages[0].bands[1].outline = QStringLiteral("[Нет.Поля]");
    try {
        s.engine.prepare();
        ADD_FAILURE();
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Оглавление бэнда «Rows»")))
            << e.message().toStdString();
    }
}

TEST(FindText, FindsEveryMatchPageByPage) {
    Sales s(60);
    const ReportDocument doc = s.engine.prepare();
    const std::vector<TextMatch> all = findText(doc, QStringLiteral("клиент 1"));
    // Клиент 1, 10..19 — case ignored.
    ASSERT_EQ(all.size(), 11u);
    // A match holds a page counted from 1 and an item index counted from 0 within that page.
    for (const TextMatch& m : all)
        EXPECT_TRUE(doc.pages[size_t(m.page - 1)].items[size_t(m.item)].text.startsWith(
            QStringLiteral("Клиент 1")));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const TextMatch& a, const TextMatch& b) {
        return a.page != b.page ? a.page < b.page : a.item < b.item;
    }));
    // The printed text starts with a capital letter, so the lower-case search finds nothing once
    // case matters. An empty search gives no matches, although an empty string is contained in
    // every text.
    EXPECT_TRUE(findText(doc, QStringLiteral("клиент 1"), Qt::CaseSensitive).empty());
    EXPECT_TRUE(findText(doc, QString()).empty());
}

TEST(PageSetup, TheReportIsLaidOutAgainOnOtherPaper) {
    Sales s(60);
    const ReportDocument a4 = s.engine.prepare();
    PageSetup setup = pageSetupOf(s.engine.reportTemplate().pages[0]);
    // The template's page element has no attributes, so its setup must equal the default one.
    EXPECT_EQ(setup, PageSetup{});
    setup.landscape = true;
    setup.marginTop = 30;
    // The setup holds for this run only. It is passed beside the template and not written into it,
    // which the check of the template's orientation below confirms.
    const ReportDocument wide = s.engine.prepare({}, setup);
    EXPECT_GT(wide.pages[0].size.width(), wide.pages[0].size.height());
    EXPECT_GT(wide.pages.size(), a4.pages.size()) << "fewer rows fit on a landscape page";
    // The title has no top of its own, so the first item sits exactly at the new top margin of 30
    // mm.
    EXPECT_NEAR(wide.pages[0].items[0].rect.top(), 30 * kUnitsPerMm, 1e-6);
    // The template keeps its own paper.
    EXPECT_FALSE(s.engine.reportTemplate().pages[0].landscape);
    // Margins of 200 mm on both sides take 400 mm from a page 297 mm wide, which leaves no room
    // for the bands.
    setup.marginLeft = setup.marginRight = 200;
    EXPECT_THROW(s.engine.prepare({}, setup), ReportError);
}

#ifdef Q_OS_UNIX
// A stand-in for xdg-email that records its arguments and ends with the given code.
QString fakeMailer(const QTemporaryDir& dir, int code) {
    const QString path = dir.filePath(QStringLiteral("mailer-%1").arg(code));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral(
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1\"\nexit %2\n")
                .arg(dir.filePath(QStringLiteral("args")))
                .arg(code)
                .toUtf8());
    // The script must be complete and closed before it is run: buffered bytes could be missing,
    // and Linux refuses to run a file that is still open for writing.
    f.close();
    // Without this permission the script could not start, and the test of its exit code would
    // become one of a missing program.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

TEST(MailSender, HandsTheFileToTheMailProgramOrSaysNoneIsSetUp) {
    QTemporaryDir dir;
    // The name has spaces, a semicolon and a command substitution, so a shell that parsed it would
    // split or change it. The file itself is never created; only its path is handed on.
    const QString file = dir.filePath(QStringLiteral("Отчет; $(rm -rf x).pdf"));
    {
        MailSender sender;
        sender.setProgram(fakeMailer(dir, 0));
        // The spies are attached before send(), so a signal emitted during the call is recorded as
        // well.
        QSignalSpy done(&sender, &MailSender::finished);
        QSignalSpy failed(&sender, &MailSender::failed);
        sender.send(file, QStringLiteral("Отчет за смену"));
        ASSERT_TRUE(done.wait(10000));
        EXPECT_EQ(failed.count(), 0);
        QFile args(dir.filePath(QStringLiteral("args")));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        // Each argument arrives whole: no shell ever reads the name.
        EXPECT_EQ(
            QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"),
                         QStringLiteral("Отчет за смену"), QStringLiteral("--attach"), file}));
    }
    // A program that ends with code 3 and one that does not exist must lead to the same message
    // for the user.
    for (const QString& program : {fakeMailer(dir, 3), dir.filePath(QStringLiteral("нет-такой"))}) {
        MailSender sender;
        sender.setProgram(program);
        QSignalSpy failed(&sender, &MailSender::failed);
        sender.send(file, QString());
        // A program that cannot start may be reported while send() is still running. wait() only
        // notices signals that come after it is called, so the count is looked at first; otherwise
        // the test could wait the full 10 seconds and fail.
        ASSERT_TRUE(failed.count() > 0 || failed.wait(10000));
        EXPECT_TRUE(failed.front().front().toString().contains(
            QStringLiteral("не настроена почтовая программа")));
    }
}
#endif

} // namespace
