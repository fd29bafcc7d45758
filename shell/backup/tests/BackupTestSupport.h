#pragma once

#include "fb/FbConnection.h"
#include "fb/FbScript.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <zip.h>

#include <csignal>
#include <ostream>
#include <sys/resource.h>

// Texts in failure messages as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (const QString& text : list) {
        PrintTo(text, os);
        *os << ' ';
    }
    *os << '}';
}

// Databases, files and archives for the backup tests; archives read and made with the archive
// tool itself.

// A new database at the parameters with the script run in it, and nobody attached.
inline void makeDatabase(const FbConnectParams& params, const QString& script) {
    FbConnection::createDatabase(params, 8192, false);
    FbConnection c;
    c.open(params);
    FbScript(c, c.defaultTransaction()).execute(script);
    c.close(true);
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Half text, half noise: compresses, but not to nothing.
inline QByteArray sampleBytes(int size, quint32 seed = 1) {
    QByteArray out;
    QRandomGenerator rnd(seed);
    while (out.size() < size) {
        out += QByteArray("gbak backup line of a table row ") + QByteArray::number(out.size());
        for (int i = 0; i < 16; ++i)
            out += char(rnd.bounded(256));
    }
    out.truncate(size);
    return out;
}

struct ArchiveEntry {
    QString name;
    int encryption = 0; // ZIP_EM_...
    int compression = 0;
    bool operator==(const ArchiveEntry&) const = default;
};

inline QList<ArchiveEntry> archiveEntries(const QString& archive) {
    QList<ArchiveEntry> out;
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0)
            out.append({QString::fromUtf8(st.name), st.encryption_method, st.comp_method});
    }
    zip_discard(za);
    return out;
}

// The header ids of the first entry's local extra fields (0x0001 ZIP64, 0x9901 AES), and
// whether the file holds a ZIP64 end of central directory.
inline QList<int> localExtraIds(const QByteArray& zip) {
    QList<int> ids;
    const auto u16 = [&zip](qsizetype at) {
        return int(quint8(zip.at(at))) | int(quint8(zip.at(at + 1))) << 8;
    };
    if (zip.size() < 30 || !zip.startsWith("PK\x03\x04"))
        return ids;
    qsizetype at = 30 + u16(26);
    const qsizetype end = at + u16(28);
    while (at + 4 <= end && end <= zip.size()) {
        ids << u16(at);
        at += 4 + u16(at + 2);
    }
    return ids;
}

inline bool hasZip64EndRecord(const QByteArray& zip) {
    return zip.contains(QByteArray("PK\x06\x06", 4)) || zip.contains(QByteArray("PK\x06\x07", 4));
}

// An archive as older versions of the program wrote it: the classic PKWARE encryption under
// the password's bytes as given.
inline bool makePkwareArchive(const QString& archive, const QString& file, const QByteArray& key,
                              const char* entry = "temp.gbk") {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return false;
    zip_source_t* src = zip_source_file(za, QFile::encodeName(file).constData(), 0, -1);
    const zip_int64_t index = src ? zip_file_add(za, entry, src, 0) : -1;
    if (index < 0 ||
        (!key.isEmpty() && zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE,
                                                   key.constData()) < 0)) {
        zip_discard(za);
        return false;
    }
    return zip_close(za) == 0;
}

// The names in a folder, sorted.
inline QStringList folderNames(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// While it lives, no file of this process grows past the limit: a write beyond it fails as on a
// full disk (the signal that would end the process is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
