/*
 * Moves report templates between the SPR_REP_FORMS table and XML files that hold one root element
 * with the template in its attributes. Export reads the row, builds the whole XML in memory and
 * then replaces the target file. Import parses the file first and then inserts a row through the
 * list's dataset, committing file by file. Trouble with a file or its content is thrown as
 * ReportExchangeError, with the file's name in the text.
 */
#include "operations/ReportExchange.h"

#include "fb/FbQuery.h"
#include "operations/ReportForms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <optional>

namespace {

// These names are the file format, shared by writer and reader. A file with another root is
// refused, while an attribute under another name would be read as empty.
const QString kRoot = QStringLiteral("Отчет");
const QString kName = QStringLiteral("Наименование");
const QString kVersion = QStringLiteral("ВерсияПО");
const QString kBody = QStringLiteral("Шаблон");
const QString kKind = QStringLiteral("Тип");

// The characters XML 1.0 allows. The others, such as code 1 or a lone surrogate, may not appear
// even as a character reference, so escaping cannot help them.
bool xmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// An attribute value between double quotes. Line breaks and tabs become character references:
// a reader turns them into blanks when they stand as they are.
QString escapeAttribute(const QString& value, const QString& attribute) {
    QString out;
    out.reserve(value.size() + value.size() / 8);
    // Whole code points are needed here: a character above 0xFFFF is two surrogates in a QString,
    // and xmlChar would refuse each half.
    const QList<uint> chars = value.toUcs4();
    for (uint c : chars) {
        switch (c) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        case '\t':
            out += QLatin1String("&#9;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        default:
            if (!xmlChar(c))
                throw ReportExchangeError(
                    QStringLiteral("Атрибут «%1» содержит символ с кодом %2, который нельзя "
                                   "записать в файл XML")
                        .arg(attribute)
                        .arg(c));
            out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        }
    }
    return out;
}

[[noreturn]] void fail(const QString& fileName, const QString& what) {
    throw ReportExchangeError(QStringLiteral("Файл «%1»: %2").arg(fileName, what));
}

// The template as the exchange file carries it; none when there is no such row.
std::optional<ReportExchange> readRow(FbConnection& conn, int idForm, const QString& version) {
    FbQuery q(conn, QStringLiteral("select * from SPR_REP_FORMS where ID_FORM = :ID_FORM"));
    q.setParam(QStringLiteral("ID_FORM"), idForm);
    q.exec();
    if (!q.next())
        return std::nullopt;
    // The version comes from the caller; the other fields come from the row.
    return ReportExchange{q.value(QStringLiteral("FORM_NAME")).toString(), version,
                          q.value(QStringLiteral("FORM_BODY")).toString(),
                          q.value(QStringLiteral("FORM_TIP")).toInt()};
}

void writeExchangeFile(const ReportExchange& report, const QString& fileName) {
    QByteArray bytes;
    // The XML is built before the file is opened, so a character that cannot be written leaves the
    // disk untouched. WriteReportExchange does not know the file, hence the rethrow with its name.
    try {
        bytes = WriteReportExchange(report);
    } catch (const ReportExchangeError& e) {
        fail(fileName, e.message());
    }
    // Written beside the old file and put in its place at once: a failed write leaves the old
    // file as it was.
    QSaveFile file(fileName);
    // The three steps stop at the first failure, and a short write counts as one. The target is
    // replaced only by commit().
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail(fileName, QStringLiteral("не удалось записать файл: %1").arg(file.errorString()));
}

} // namespace

// Throws ReportExchangeError if a value holds a character XML cannot carry.
QByteArray WriteReportExchange(const ReportExchange& report) {
    // The declaration is written by hand: it names no encoding, so the file is UTF-8 by the
    // XML standard itself.
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<") + kRoot;
    const std::pair<const QString&, QString> attributes[] = {
        {kName, report.name},
        {kVersion, report.version},
        {kBody, report.body},
        {kKind, QString::number(report.kind)},
    };
    for (const auto& [attribute, value] : attributes)
        xml += QLatin1Char(' ') + attribute + QStringLiteral("=\"") +
               escapeAttribute(value, attribute) + QLatin1Char('"');
    xml += QStringLiteral("/>\n");
    return xml.toUtf8();
}

ReportExchange ReadReportExchange(const QByteArray& data, const QString& fileName) {
    QXmlStreamReader xml(data);
    ReportExchange out;
    bool rootSeen = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            // Entity declarations have no place in an exchange file; refusing them keeps a
            // crafted file from expanding into more text than the program can hold.
            fail(fileName, QStringLiteral("файл содержит объявление типа документа (DTD)"));
        // Elements after the root are skipped, but the loop runs on to the end so that broken XML
        // further down is still caught by hasError().
        if (token != QXmlStreamReader::StartElement || rootSeen)
            continue;
        rootSeen = true;
        if (xml.name() != kRoot)
            fail(fileName, QStringLiteral("корневой элемент <%1> вместо <%2>, это не файл отчета")
                               .arg(xml.name().toString(), kRoot));
        const QXmlStreamAttributes a = xml.attributes();
        out.name = a.value(kName).toString();
        out.body = a.value(kBody).toString();
        const QString kind = a.value(kKind).toString().trimmed();
        // A missing or blank kind keeps the default of ReportExchange. "2" and " 2 " give 2; "2a"
        // is refused.
        if (!kind.isEmpty()) {
            bool ok = false;
            out.kind = kind.toInt(&ok, 10);
            if (!ok)
                fail(fileName, QStringLiteral("атрибут «%1» должен быть целым числом, а не «%2»")
                                   .arg(kKind, kind));
        }
    }
    if (xml.hasError())
        fail(fileName, QStringLiteral("ошибка XML в строке %1: %2")
                           .arg(xml.lineNumber())
                           .arg(xml.errorString()));
    if (!rootSeen)
        fail(fileName, QStringLiteral("файл пуст"));
    return out;
}

// Each replaced character becomes one dash, so "1/2" and "1:2" both turn into "1-2".
// ReportExportFileNames sorts out such clashes.
QString CleanReportFileName(const QString& name) {
    QString out = name;
    for (QChar c : {QLatin1Char(':'), QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char('!'),
                    QLatin1Char('?'), QLatin1Char('*')})
        out.replace(c, QLatin1Char('-'));
    return out;
}

// Returns one file name per input name, in the same order, which ExportReportsToFolder depends on.
// For "A/B", "A:B" and "a-b" the result is "A-B.mer", "A-B (2).mer" and "a-b (3).mer": case is
// ignored in the comparison, and the number rises until the name is free.
QStringList ReportExportFileNames(const QStringList& names) {
    QStringList out;
    QHash<QString, int> seen; // by the name as the file system of any workstation compares it
    for (const QString& name : names) {
        const QString base = CleanReportFileName(name);
        QString file = base + QStringLiteral(".mer");
        for (int n = 2; seen.contains(file.toLower()); ++n)
            file = QStringLiteral("%1 (%2).mer").arg(base).arg(n);
        seen.insert(file.toLower(), 1);
        out << file;
    }
    return out;
}

// False means there is no template with this ID, and no file is written. A failed write throws
// instead.
bool ExportReportToFile(FbConnection& conn, int idForm, const QString& fileName,
                        const QString& version) {
    const std::optional<ReportExchange> report = readRow(conn, idForm, version);
    if (!report)
        return false;
    writeExchangeFile(*report, fileName);
    return true;
}

// Reads all templates before writing, because unique file names need the full set of names. If one
// file fails, the exception ends the export and the files written before it stay in the folder.
QStringList ExportReportsToFolder(FbConnection& conn, const QList<int>& ids, const QString& folder,
                                  const QString& version) {
    // A template deleted meanwhile is left out.
    std::vector<ReportExchange> forms;
    QStringList names;
    for (int id : ids)
        if (std::optional<ReportExchange> report = readRow(conn, id, version)) {
            // Both lists grow together, so files[i] later belongs to forms[i]. The name must be
            // copied before the move takes the template's contents.
            names << report->name;
            forms.push_back(std::move(*report));
        }
    const QStringList files = ReportExportFileNames(names);
    QStringList written;
    for (size_t i = 0; i < forms.size(); ++i) {
        const QString path = QDir(folder).filePath(files[qsizetype(i)]);
        writeExchangeFile(forms[i], path);
        written << path;
    }
    return written;
}

// Adds one template as a new row and returns its ID_FORM. The adjust callback runs after the
// fields are filled and before the post, so it can override them.
int ImportReportFile(TListController& list, const QString& fileName,
                     const std::function<void(FbDataset&)>& adjust) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(fileName, QStringLiteral("не удалось открыть файл: %1").arg(file.errorString()));
    // Parsed before the insert, so a bad file leaves the dataset as it was.
    const ReportExchange report = ReadReportExchange(file.readAll(), fileName);

    FbDataset& ds = list.dataset();
    ds.insert();
    try {
        ds.setField(QStringLiteral("FORM_BODY"), report.body);
        ds.setField(QStringLiteral("IDX"), 0);
        ds.setField(QStringLiteral("FORM_NAME"), report.name);
        ds.setField(QStringLiteral("FORM_TIP"), report.kind);
        // Whatever a new row of the list starts with, an imported template carries none of
        // these: they belong to the database it came from.
        for (const char* column : {"IS_FAV", "USER_LEVEL", "KOMMENT"})
            ds.setField(QString::fromLatin1(column), FbValue());
        if (adjust)
            adjust(ds);
        ds.post();
        const int id = ds.field(QStringLiteral("ID_FORM")).toInt();
        ds.applyAndCommit();
        return id;
    } catch (...) {
        // An error before the post leaves the row in insert state; one during the apply leaves a
        // posted change waiting. Each is undone in its own way, or the failed row would stay in
        // the list and could be sent with a later apply.
        if (ds.state() == FbDataset::State::Insert)
            ds.cancel();
        if (ds.hasPendingUpdates())
            ds.cancelUpdates();
        throw;
    }
}

// Does nothing, without a message, if the list may not be edited. An exception from one file ends
// the loop, so the files after it are not imported.
void ImportReportFiles(TListController& list, const QStringList& fileNames) {
    if (!list.mayEdit())
        return;
    for (const QString& f : fileNames)
        ImportReportFile(list, f);
    list.dataset().transaction().commitRetaining();
}

// Imports the templates named in demo_reports.txt, one file name per line, relative to the folder.
// Blank lines and lines starting with # are skipped. Returns how many were imported; the first
// failure throws.
int InstallShippedReports(FbConnection& conn, const QString& folder) {
    const QString listName = QDir(folder).filePath(QStringLiteral("demo_reports.txt"));
    QFile listFile(listName);
    if (!listFile.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(listName, QStringLiteral("не удалось открыть файл: %1").arg(listFile.errorString()));
    // The report manager's list without a window: the import needs its dataset and its new
    // keys, nothing it would ask or show.
    TListController list(conn, ReportFormListDefinition(), {});
    list.open();
    int count = 0;
    for (const QString& raw : QString::fromUtf8(listFile.readAll()).split(QLatin1Char('\n'))) {
        QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A trailing asterisk marks a favourite and is not part of the file name.
        const bool favourite = line.endsWith(QLatin1Char('*'));
        if (favourite)
            line = line.chopped(1).trimmed();
        // Counts imported entries, not lines of the file, and spaces them by ten. If the second
        // entry is "a.mer *", it is imported from a.mer with IDX 20 and IS_FAV 1. The report list
        // sorts by IDX, so it keeps the order of the file.
        const int idx = ++count * 10;
        ImportReportFile(list, QDir(folder).filePath(line), [&](FbDataset& ds) {
            ds.setField(QStringLiteral("IDX"), idx);
            ds.setField(QStringLiteral("IS_FAV"), favourite ? 1 : 0);
        });
    }
    conn.defaultTransaction().commitRetaining();
    return count;
}
