// The list of formats, the choice of pages, and what the writers share.
#include "report/ReportExport.h"

#include "ExportCommon.h"
#include "report/ReportError.h"
#include "report/ReportPainter.h"
#include "report/ReportText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace brindova::report {

namespace {

// Windows-1251 from 0x80 to 0xFF; 0x98 has no character.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Builds one entry. The extension comes without its dot, since the filter text adds it: "Документ
// PDF" and "pdf" give "Документ PDF (*.pdf)".
ExportFormatInfo info(ExportFormat f, const char* id, const char* caption, const char* ext,
                      const char* filterName) {
    const QString e = QString::fromLatin1(ext);
    return {f, QString::fromLatin1(id), text(caption), e,
            text(filterName) + QStringLiteral(" (*.") + e + QLatin1Char(')')};
}

} // namespace

// The list is built on the first call and then shared, so references to its entries stay valid.
// PDF has to stay first, because exportFormatInfo falls back to the front entry.
const std::vector<ExportFormatInfo>& exportFormats() {
    static const std::vector<ExportFormatInfo> formats = {
        info(ExportFormat::Pdf, "pdf", "Документ PDF", "pdf", "Документ PDF"),
        info(ExportFormat::Html, "html", "Веб-страница HTML", "html", "Веб-страница"),
        info(ExportFormat::Xlsx, "xlsx", "Книга Excel (XLSX)", "xlsx", "Книга Excel"),
        info(ExportFormat::Xml, "xml", "Таблица XML (Excel 2003)", "xml", "Таблица XML"),
        info(ExportFormat::Rtf, "rtf", "Документ RTF", "rtf", "Документ RTF"),
        info(ExportFormat::Text, "txt", "Текст", "txt", "Текст"),
        info(ExportFormat::Gif, "gif", "Рисунок GIF", "gif", "Рисунок GIF"),
        info(ExportFormat::Tiff, "tiff", "Рисунок TIFF", "tif", "Рисунок TIFF"),
        info(ExportFormat::Jpeg, "jpeg", "Рисунок JPEG", "jpg", "Рисунок JPEG"),
        info(ExportFormat::Bmp, "bmp", "Рисунок BMP", "bmp", "Рисунок BMP"),
        info(ExportFormat::Png, "png", "Рисунок PNG", "png", "Рисунок PNG"),
        info(ExportFormat::Csv, "csv", "Таблица CSV", "csv", "Таблица CSV"),
        info(ExportFormat::Ods, "ods", "Таблица OpenDocument (ODS)", "ods", "Таблица OpenDocument"),
        info(ExportFormat::Odt, "odt", "Текст OpenDocument (ODT)", "odt", "Текст OpenDocument"),
        info(ExportFormat::Dbf, "dbf", "Таблица dBase (DBF)", "dbf", "Таблица dBase"),
    };
    return formats;
}

// A value that is not in the list gets the first entry, PDF, so the result always refers to a real
// entry.
const ExportFormatInfo& exportFormatInfo(ExportFormat format) {
    for (const ExportFormatInfo& f : exportFormats())
        if (f.format == format)
            return f;
    return exportFormats().front();
}

// Only CSV and DBF start out as continuous; the other fields keep the defaults of ExportOptions.
ExportOptions defaultExportOptions(ExportFormat format) {
    ExportOptions o;
    o.continuous = format == ExportFormat::Csv || format == ExportFormat::Dbf;
    return o;
}

// Puts the page number before the last suffix: page 3 of "report.png" is "report_3.png", of
// "a.tar.gz" it is "a.tar_3.gz", and of "report" it is "report_3".
QString pageFileName(const QString& fileName, int page) {
    const QFileInfo fi(fileName);
    const QString suffix = fi.suffix();
    const QString base =
        suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    return base + QLatin1Char('_') + QString::number(page) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

QByteArray toWindows1251(const QString& s) {
    QByteArray out;
    out.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        char b = '?';
        // The letters from А to я lie in one run in both encodings, so an offset is enough: Б is
        // 0x0411, which gives 0xC0 + 1 = 0xC1. Ё and ё lie outside the run and are found in the
        // table.
        if (u >= 0x0410 && u <= 0x044F) {
            b = char(0xC0 + (u - 0x0410));
        } else {
            // Only the first 64 entries need a search, as the other 64 are the run handled above.
            // Ё (0x0401) is entry 40 and becomes 0xA8. What is not found stays '?'.
            for (size_t i = 0; i < 64; ++i)
                if (kCp1251High[i] == u) {
                    b = char(0x80 + i);
                    break;
                }
        }
        out.append(b);
    }
    return out;
}

QString fromWindows1251(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would pass
        // the test for ASCII and miss the table.
        const unsigned char b = static_cast<unsigned char>(ch);
        out.append(b < 0x80 ? QChar(b) : QChar(kCp1251High[b - 0x80]));
    }
    return out;
}

QStringList exportReport(const ReportDocument& document, ExportFormat format,
                         const QString& fileName, const ExportOptions& options) {
    exporting::ExportJob job{document, {}, 1, fileName, options, {}, {}, {}};
    const int count = int(document.pages.size());
    // Zero or less leaves that end of the range open, and the last page is cut to the count: of 10
    // pages, 3 to 20 gives 3 to 10. The first page is not cut, so asking from 12 leaves from > to
    // and is refused below. An empty document passes with no pages chosen, and its writer still
    // runs.
    int from = options.fromPage > 0 ? options.fromPage : 1;
    int to = options.toPage > 0 ? std::min(options.toPage, count) : count;
    if (from > to && count > 0) {
        // The pages as they were asked for, and how many there are.
        const QString asked = options.toPage > 0
                                  ? QStringLiteral("%1–%2").arg(from).arg(options.toPage)
                                  : text("с %1").arg(from);
        throw ReportError(
            text("Неверный диапазон страниц: %1 (страниц в отчете: %2)").arg(asked).arg(count));
    }
    // Page numbers start at 1 and the vector at 0. The job holds pointers into the document, so
    // the document must outlive it and keep its pages unchanged.
    for (int p = from; p <= to; ++p)
        job.pages.push_back(&document.pages[size_t(p - 1)]);
    // The document's own number for job.pages[0]: when pages 3 to 5 are chosen, it is 3.
    job.firstPage = from;
    try {
        switch (format) {
        case ExportFormat::Pdf: {
            // exportPdf takes a whole document, so the chosen pages are copied into a new one.
            // Only the pages go over; the title is passed separately.
            ReportDocument chosen;
            for (const DocPage* p : job.pages)
                chosen.pages.push_back(*p);
            exportPdf(chosen, fileName, options.title);
            // exportPdf does not get the job, so the name is listed here; for the other formats
            // startFile does it.
            job.written << fileName;
            break;
        }
        case ExportFormat::Html:
            exporting::writeHtml(job);
            break;
        case ExportFormat::Xlsx:
            exporting::writeXlsx(job);
            break;
        case ExportFormat::Xml:
            exporting::writeXmlSpreadsheet(job);
            break;
        case ExportFormat::Rtf:
            exporting::writeRtf(job);
            break;
        case ExportFormat::Text:
            exporting::writeText(job);
            break;
        case ExportFormat::Gif:
        case ExportFormat::Tiff:
        case ExportFormat::Jpeg:
        case ExportFormat::Bmp:
        case ExportFormat::Png:
            exporting::writeImages(job, format);
            break;
        case ExportFormat::Csv:
            exporting::writeCsv(job);
            break;
        case ExportFormat::Ods:
            exporting::writeOds(job);
            break;
        case ExportFormat::Odt:
            exporting::writeOdt(job);
            break;
        case ExportFormat::Dbf:
            exporting::writeDbf(job);
            break;
        }
        // Files are committed only after the writer has returned, so an error halfway through
        // writing commits none of them. They go in the order they were started, and a commit that
        // throws ends the loop before the later ones.
        for (const auto& file : job.pending)
            file->commit();
    } catch (...) {
        job.pending.clear(); // the files not yet in place go
        // Folders go after the pending files, and the newest first, so that an inner folder is
        // gone before the one around it. rmdir removes only empty folders, so one that still holds
        // something stays.
        for (auto it = job.createdFolders.crbegin(); it != job.createdFolders.crend(); ++it)
            QDir().rmdir(*it);
        throw;
    }
    return job.written;
}

namespace exporting {

void writeFailed(const QString& fileName, const QString& reason) {
    throwWriteError(fileName, reason);
}

// The reference stays valid while further files are started, because pending owns each file
// through a pointer. It ends when pending is cleared or the job goes.
ReplacingFile& startFile(ExportJob& job, const QString& fileName) {
    job.pending.push_back(std::make_unique<ReplacingFile>(fileName));
    job.written << fileName;
    return *job.pending.back();
}

// Writes and finishes the file but does not commit it; exportReport does that once the whole
// export has succeeded.
void writeFile(ExportJob& job, const QString& fileName, const QByteArray& data) {
    ReplacingFile& file = startFile(job, fileName);
    file.writeAll(data);
    file.finish();
}

// A folder that is already there is not recorded, so a failed export does not try to remove it.
// Only one level is made: the parent must exist.
void makeFolder(ExportJob& job, const QString& folder) {
    if (QFileInfo(folder).isDir())
        return;
    // The system call is used directly because its errno supplies the reason in the message.
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0)
        throw ReportError(text("Не удалось создать папку «%1»: %2")
                              .arg(QDir::toNativeSeparators(folder),
                                   writeErrorText(errno, QFileInfo(folder).absolutePath())));
    job.createdFolders << folder;
}

// QString::number writes a point whatever the locale. With two digits, 2.5 goes from "2.50" to
// "2.5", 3 becomes "3", and -0.001 goes from "-0.00" through "-0" to "0".
QString decimal(double value, int digits) {
    return withoutTrailingZeros(QString::number(value, 'f', digits));
}

QString withoutTrailingZeros(QString s) {
    // Without a point the zeros belong to the number itself: "100" must not become "1".
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

// Gives #rrggbb; the alpha is left out.
QString hexColor(const QColor& color) {
    return color.name(QColor::HexRgb);
}

QString plainText(const DocItem& item) {
    QString s = item.text;
    // The pair has to go first: if single \r were replaced before it, each \r\n would turn into
    // two line breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return s;
}

QByteArray pngBytes(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace exporting

} // namespace brindova::report
