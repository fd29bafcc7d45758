#pragma once
// Readers of the exported files that do not share code with the writers: poppler's pdftotext
// and pdftoppm, LibreOffice, unrtf, pgdbf, Qt's HTML and image readers, libzip with Qt's XML
// reader, and a CSV reader of its own.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <QXmlStreamReader>

#include <zip.h>

namespace exportreaders {

inline QByteArray readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString run(const QString& program, const QStringList& args,
                   const QString& workingDirectory = QString()) {
    QProcess p;
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfText(const QString& file) {
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
}

// LibreOffice's own rendering of an office file, converted headless to PDF in `outDir` with a
// profile of its own there (so that runs side by side do not share one); an empty name when
// `soffice` is not installed.
inline QString officePdf(const QString& file, const QString& outDir) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return QString();
    run(soffice, {QStringLiteral("-env:UserInstallation=") +
                      QUrl::fromLocalFile(outDir + QStringLiteral("/profile")).toString(),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, file});
    return outDir + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QStringLiteral(".pdf");
}

// The first page of a PDF as poppler draws it.
inline QImage pdfPage(const QString& pdf, int dpi) {
    const QString base = pdf + QStringLiteral(".page");
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                     QStringLiteral("-r"), QString::number(dpi), pdf, base});
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

inline QString htmlText(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

// unrtf writes the pictures it meets into its working folder: the file's own. It opens a
// paragraph's alignment as a <div> in the middle of the paragraph's text, which is dropped here.
inline QString rtfText(const QString& file) {
    QString html = run(QStringLiteral("unrtf"), {QStringLiteral("--html"), file},
                       QFileInfo(file).absolutePath());
    html.remove(QRegularExpression(QStringLiteral("\\s*</?div[^>]*>\\s*")));
    return htmlText(html);
}

// The entries of a zip archive in their order, with their data.
struct ZipEntry {
    QString name;
    QByteArray data;
    bool stored = false;
};

inline std::vector<ZipEntry> unzip(const QString& file) {
    std::vector<ZipEntry> out;
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &code);
    if (!za)
        return out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        ZipEntry e{QString::fromUtf8(st.name), QByteArray(qsizetype(st.size), '\0'),
                   st.comp_method == ZIP_CM_STORE};
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (f) {
            zip_fread(f, e.data.data(), st.size);
            zip_fclose(f);
        }
        out.push_back(std::move(e));
    }
    zip_close(za);
    return out;
}

inline QByteArray zipEntry(const std::vector<ZipEntry>& entries, const QString& name) {
    for (const ZipEntry& e : entries)
        if (e.name == name)
            return e.data;
    return {};
}

// Every text node of an XML document, in order, and whether it parsed.
inline QStringList xmlTexts(const QByteArray& xml, bool* wellFormed = nullptr) {
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isCharacters() && !r.isWhitespace())
            out << r.text().toString();
    }
    if (wellFormed)
        *wellFormed = !r.hasError();
    return out;
}

// The cells of the first worksheet of an .xlsx: reference -> (type, text), strings resolved.
struct XlsxCell {
    QString type; // "n" number, "s" string
    QString text;
};

inline QMap<QString, XlsxCell> xlsxCells(const QString& file) {
    const auto entries = unzip(file);
    QStringList shared;
    {
        QXmlStreamReader r(zipEntry(entries, QStringLiteral("xl/sharedStrings.xml")));
        QString current;
        bool inSi = false;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (r.isEndElement() && r.name() == QLatin1String("si")) {
                inSi = false;
                shared << current;
            } else if (inSi && r.isCharacters()) {
                current += r.text();
            }
        }
    }
    QMap<QString, XlsxCell> cells;
    QXmlStreamReader r(zipEntry(entries, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref, type;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            ref = r.attributes().value(QLatin1String("r")).toString();
            type = r.attributes().value(QLatin1String("t")).toString();
            if (type.isEmpty())
                type = QStringLiteral("n");
        } else if (r.isStartElement() && r.name() == QLatin1String("v")) {
            const QString v = r.readElementText();
            cells.insert(ref, {type, type == QLatin1String("s") ? shared.value(v.toInt()) : v});
        }
    }
    return cells;
}

// RFC 4180: fields split by the separator, quoted fields with doubled quotes and line breaks.
inline std::vector<QStringList> parseCsv(const QString& text, QChar sep) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == sep) {
            row << field;
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                   text[i + 1] == QLatin1Char('\n')) {
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            wasQuoted = false;
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) {
        row << field;
        rows.push_back(row);
    }
    return rows;
}

} // namespace exportreaders
