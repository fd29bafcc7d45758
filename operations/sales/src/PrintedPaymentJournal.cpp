#include "operations/sales/PrintedPaymentJournal.h"

#include "base/OwnFolder.h"

#include "registry/FdWrite.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// An entry naming its database by the database's identity; the older form named it by path.
constexpr const char* kHeader = "BRINDOVA-PRINTED-PAYMENT 2";
constexpr const char* kOlderHeader = "BRINDOVA-PRINTED-PAYMENT 1";
constexpr const char* kHashKey = "sha256=";
constexpr const char* kEntrySuffix = ".pay";
constexpr const char* kPrintingSuffix = ".printing";
constexpr const char* kTempSuffix = ".tmp";
// DOC_EXP_PLAT.KOMMENT holds 1000 characters, each one or two UTF-16 units.
constexpr int kMaxKomment = 2000;
constexpr int kMaxDatabase = 1024;
// The register's 32-bit kopecks: no receipt or row of the card goes beyond them.
constexpr int64_t kMaxKopecks = std::numeric_limits<int32_t>::max();

const QRegularExpression kIdPattern(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
// The database's identity as the database holds it: 128 bits in lower-case hexadecimal.
const QRegularExpression kBasaPattern(QStringLiteral("^[0-9a-f]{32}$"));

// The fields of a file, in the order they are written and read; the older form has no "basa".
const char* const kFields[] = {"id",      "kind",     "database", "basa",      "printed", "sale",
                               "plat",    "vid",      "date",     "syma",      "desk",    "smena",
                               "comment", "original", "receipt",  "operation", "tried"};

std::vector<QByteArray> fieldsOf(bool withBasa) {
    std::vector<QByteArray> fields;
    for (const char* f : kFields)
        if (withBasa || std::strcmp(f, "basa") != 0)
            fields.emplace_back(f);
    return fields;
}

QByteArray amountText(const Decimal& d) {
    return d.rescaled(2).toString().toLatin1();
}

QByteArray hashOf(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// --- Reading values: each in its one canonical form, so that what is read is what was written.

bool readInt(const QByteArray& text, int64_t min, int64_t max, int64_t& out) {
    if (text.isEmpty() || text.size() > 11)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-'))
            return false;
    }
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < min || v > max || QByteArray::number(v) != text)
        return false;
    out = v;
    return true;
}

bool readInt(const QByteArray& text, int64_t min, int64_t max, int& out) {
    int64_t v = 0;
    if (!readInt(text, min, max, v))
        return false;
    out = int(v);
    return true;
}

// "1500.00": whole kopecks, not negative, within the register's bound.
bool readAmount(const QByteArray& text, Decimal& out) {
    const qsizetype point = text.indexOf('.');
    if (point <= 0 || point != text.size() - 3)
        return false;
    int64_t whole = 0, cents = 0;
    const QByteArray fraction = text.mid(point + 1);
    if (!readInt(text.left(point), 0, kMaxKopecks / 100, whole) || fraction[0] < '0' ||
        fraction[0] > '9' || fraction[1] < '0' || fraction[1] > '9')
        return false;
    cents = (fraction[0] - '0') * 10 + (fraction[1] - '0');
    const int64_t kopecks = whole * 100 + cents;
    if (kopecks > kMaxKopecks)
        return false;
    out = Decimal::kopecks(kopecks);
    return amountText(out) == text;
}

// Percent-encoded UTF-8 without NULs, within maxLength UTF-16 units.
bool readText(const QByteArray& text, int maxLength, QString& out) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(text);
    if (bytes.toPercentEncoding() != text || bytes.contains('\0'))
        return false;
    const QString s = QString::fromUtf8(bytes);
    if (s.toUtf8() != bytes || s.size() > maxLength)
        return false;
    out = s;
    return true;
}

bool readDate(const QByteArray& text, QDate& out) {
    if (text.isEmpty()) {
        out = QDate();
        return true;
    }
    const QDate d = QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    if (!d.isValid() || d.toString(Qt::ISODate).toLatin1() != text)
        return false;
    out = d;
    return true;
}

bool readStamp(const QByteArray& text, QDateTime& out) {
    // Written in UTC ("...Z"): the same instant whatever the machine's zone is when it is read.
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    if (!t.isValid() || t.timeSpec() != Qt::UTC || t.toString(Qt::ISODateWithMs).toLatin1() != text)
        return false;
    out = t;
    return true;
}

bool readKeys(const QByteArray& text, std::vector<int>& out) {
    out.clear();
    if (text.isEmpty())
        return true;
    const QList<QByteArray> parts = text.split(',');
    if (parts.size() > PrintedPaymentJournal::kMaxTriedKeys)
        return false;
    for (const QByteArray& p : parts) {
        int key = 0;
        if (!readInt(p, 1, std::numeric_limits<int32_t>::max(), key))
            return false;
        out.push_back(key);
    }
    return true;
}

// --- Files -----------------------------------------------------------------------------------

QByteArray nameBytes(const QString& name) {
    return QFile::encodeName(name);
}

// The journal's folder, opened for one operation. Every file is then named inside it (the *at
// calls): neither a link put in the folder's place nor one inside it leads anywhere else. And it
// must be the user's own, as a folder of another user could hold entries that user put there.
class Folder {
public:
    // create: the folder (owner only) and its parents are made when missing.
    Folder(const QString& path, bool create) : m_own(path, create) {}

    int fd() const { return m_own.fd(); }
    bool usable() const { return m_own.usable(); }
    // Not there (opened without create).
    bool missing() const { return m_own.missing(); }
    // Why it cannot be used; empty when it can or is missing.
    const QString& problem() const { return m_own.problem(); }
    QString pathOf(const QString& name) const { return m_own.path() + QLatin1Char('/') + name; }

    // A rename or removal in the folder is on the disk once the folder itself is synced.
    void sync() const { ::fsync(fd()); }
    bool exists(const QString& name, struct stat* out = nullptr) const {
        struct stat st {};
        const bool there =
            ::fstatat(fd(), nameBytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (there && out)
            *out = st;
        return there;
    }
    // A file of the journal is a regular file: a link or a folder of its name is not.
    bool regularFile(const QString& name, struct stat* out = nullptr) const {
        struct stat st {};
        if (!exists(name, &st) || !S_ISREG(st.st_mode))
            return false;
        if (out)
            *out = st;
        return true;
    }
    bool rename(const QString& from, const QString& to) const {
        return ::renameat(fd(), nameBytes(from).constData(), fd(), nameBytes(to).constData()) == 0;
    }
    void unlink(const QString& name) const { ::unlinkat(fd(), nameBytes(name).constData(), 0); }
    // The regular files of the folder, by name.
    QStringList files() const {
        QStringList out;
        const int dup = ::fcntl(fd(), F_DUPFD_CLOEXEC, 0);
        if (dup < 0)
            return out;
        DIR* dir = ::fdopendir(dup);
        if (!dir) {
            ::close(dup);
            return out;
        }
        ::rewinddir(dir);
        while (const dirent* d = ::readdir(dir)) {
            const QString name = QFile::decodeName(d->d_name);
            if (d->d_type == DT_REG || (d->d_type == DT_UNKNOWN && regularFile(name)))
                out << name;
        }
        ::closedir(dir);
        out.sort();
        return out;
    }

private:
    OwnFolder m_own;
};

// The bytes of a regular file of the folder (no link followed), at most limit + 1 of them: a
// longer file shows as longer than the limit without being read whole.
std::optional<QByteArray> readBounded(const Folder& folder, const QString& name, qsizetype limit,
                                      QString* why) {
    const int fd =
        ::openat(folder.fd(), nameBytes(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *why = systemError(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("не обычный файл");
        return std::nullopt;
    }
    QByteArray bytes(limit + 1, '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = systemError(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    bytes.truncate(got);
    return bytes;
}

// Moves a file of the folder aside under a name nothing holds yet (what was moved aside before
// is never replaced); the path it went to, or empty with the reason.
QString moveAside(const Folder& folder, const QString& name, const QString& suffix,
                  QString* error) {
    const QByteArray from = nameBytes(name);
    for (int n = 0; n < 1000; ++n) {
        const QString to = name + suffix + (n == 0 ? QString() : QStringLiteral(".%1").arg(n));
        const QByteArray target = nameBytes(to);
        if (::renameat2(folder.fd(), from.constData(), folder.fd(), target.constData(),
                        RENAME_NOREPLACE) == 0) {
            folder.sync();
            return folder.pathOf(to);
        }
        if (errno == EEXIST)
            continue;
        // A file system without the no-replace rename: ask first, then rename.
        if (errno == EINVAL || errno == ENOSYS) {
            if (folder.exists(to))
                continue;
            if (folder.rename(name, to)) {
                folder.sync();
                return folder.pathOf(to);
            }
        }
        if (error)
            *error = QStringLiteral("%1: %2").arg(folder.pathOf(name), systemError(errno));
        return {};
    }
    if (error)
        *error = QStringLiteral("%1: нет свободного имени").arg(folder.pathOf(name));
    return {};
}

QString entryName(const QString& id) {
    return id + QLatin1String(kEntrySuffix);
}

QString printingName(const QString& id) {
    return id + QLatin1String(kPrintingSuffix);
}

QString tempName(const QString& id, bool printing) {
    return QLatin1Char('.') + id + (printing ? QLatin1String(kPrintingSuffix) : QLatin1String()) +
           QLatin1String(kTempSuffix);
}

QString newId() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) +
           QLatin1Char('-') +
           QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
}

} // namespace

QByteArray SerializePrintedPayment(const PrintedPayment& e) {
    QByteArray keys;
    for (const int k : e.triedKeys) {
        if (!keys.isEmpty())
            keys += ',';
        keys += QByteArray::number(k);
    }
    const std::pair<const char*, QByteArray> fields[] = {
        {"id", e.id.toLatin1()},
        {"kind", e.kind == PrintedPayment::Kind::Deletion ? "deletion" : "payment"},
        {"database", e.database.toUtf8().toPercentEncoding()},
        {"basa", e.basa.toLatin1()},
        {"printed", e.printedAt.toUTC().toString(Qt::ISODateWithMs).toLatin1()},
        {"sale", QByteArray::number(e.idDoc)},
        {"plat", QByteArray::number(e.idPlat)},
        {"vid", QByteArray::number(e.vid)},
        {"date", e.fdate.isValid() ? e.fdate.toString(Qt::ISODate).toLatin1() : QByteArray()},
        {"syma", amountText(e.syma)},
        {"desk", QByteArray::number(e.idKassa)},
        {"smena", QByteArray::number(e.idSmena)},
        {"comment", e.komment.toUtf8().toPercentEncoding()},
        {"original", amountText(e.originalSyma)},
        {"receipt", amountText(e.receipt)},
        {"operation", QByteArray::number(e.operation)},
        {"tried", keys},
    };
    const bool withBasa = !e.basa.isEmpty();
    QByteArray out = QByteArray(withBasa ? kHeader : kOlderHeader) + '\n';
    for (const auto& [key, value] : fields)
        if (withBasa || std::strcmp(key, "basa") != 0)
            out += QByteArray(key) + '=' + value + '\n';
    out += QByteArray(kHashKey) + hashOf(out) + '\n';
    return out;
}

std::optional<PrintedPayment> ParsePrintedPayment(const QByteArray& bytes, QString* why) {
    const auto refuse = [&](const QString& text) -> std::optional<PrintedPayment> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    if (bytes.size() > PrintedPaymentJournal::kMaxFileSize)
        return refuse(
            QStringLiteral("файл больше %1 байт").arg(PrintedPaymentJournal::kMaxFileSize));
    if (!bytes.endsWith('\n'))
        return refuse(QStringLiteral("файл оборван"));
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    if (lines.size() < 2 || (lines.front() != kHeader && lines.front() != kOlderHeader))
        return refuse(QStringLiteral("не файл журнала напечатанных платежей"));
    const bool withBasa = lines.front() == kHeader;
    const std::vector<QByteArray> fields = fieldsOf(withBasa);
    if (lines.size() != qsizetype(fields.size()) + 2)
        return refuse(QStringLiteral("неверное число строк"));

    // Every field once, in the order they are written: one form for one entry.
    std::map<QByteArray, QByteArray> values;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const QByteArray& key = fields[size_t(i - 1)];
        if (!line.startsWith(key + '='))
            return refuse(
                QStringLiteral("в строке %1 нет поля %2").arg(i + 1).arg(QString::fromLatin1(key)));
        values[key] = line.mid(key.size() + 1);
    }

    PrintedPayment e;
    const auto bad = [&](const char* field) {
        return refuse(QStringLiteral("неверное значение поля %1").arg(QLatin1String(field)));
    };
    constexpr int64_t kMaxInt = std::numeric_limits<int32_t>::max();
    const QByteArray& kind = values["kind"];
    if (kind == "payment")
        e.kind = PrintedPayment::Kind::Payment;
    else if (kind == "deletion")
        e.kind = PrintedPayment::Kind::Deletion;
    else
        return bad("kind");
    e.id = QString::fromLatin1(values["id"]);
    if (!kIdPattern.match(e.id).hasMatch())
        return bad("id");
    if (!readText(values["database"], kMaxDatabase, e.database) || e.database.isEmpty())
        return bad("database");
    e.basa = QString::fromLatin1(values["basa"]);
    if (withBasa && !kBasaPattern.match(e.basa).hasMatch())
        return bad("basa");
    if (!readStamp(values["printed"], e.printedAt))
        return bad("printed");
    if (!readInt(values["sale"], 1, kMaxInt, e.idDoc))
        return bad("sale");
    if (!readInt(values["plat"], 0, kMaxInt, e.idPlat))
        return bad("plat");
    if (!readInt(values["vid"], -1, 1, e.vid) || e.vid == 0)
        return bad("vid");
    if (!readDate(values["date"], e.fdate))
        return bad("date");
    if (!readAmount(values["syma"], e.syma))
        return bad("syma");
    if (!readInt(values["desk"], 0, kMaxInt, e.idKassa))
        return bad("desk");
    if (!readInt(values["smena"], 0, kMaxInt, e.idSmena))
        return bad("smena");
    if (!readText(values["comment"], kMaxKomment, e.komment))
        return bad("comment");
    if (!readAmount(values["original"], e.originalSyma))
        return bad("original");
    if (!readAmount(values["receipt"], e.receipt))
        return bad("receipt");
    if (!readInt(values["operation"], 1, 2, e.operation))
        return bad("operation");
    if (!readKeys(values["tried"], e.triedKeys))
        return bad("tried");
    // A deletion is of a stored payment, registered with a return receipt.
    if (e.kind == PrintedPayment::Kind::Deletion &&
        (e.idPlat <= 0 || e.vid != 1 || e.operation != 2))
        return bad("kind");

    // Last, so that a damaged value is named rather than only the sum.
    const QByteArray& hashLine = lines.back();
    const qsizetype hashAt = bytes.size() - 1 - hashLine.size();
    if (!hashLine.startsWith(kHashKey) || hashLine.mid(qsizetype(std::strlen(kHashKey))) !=
                                              hashOf(QByteArrayView(bytes).first(hashAt)))
        return refuse(QStringLiteral("контрольная сумма не сходится"));
    return e;
}

// --- PrintedPaymentJournal --------------------------------------------------------------------

PrintedPaymentJournal::PrintedPaymentJournal(QString folder) : m_folder(std::move(folder)) {
    while (m_folder.size() > 1 && m_folder.endsWith(u'/'))
        m_folder.chop(1);
}

QString PrintedPaymentJournal::check() {
    return Folder(m_folder, true).problem();
}

bool PrintedPaymentJournal::write(PrintedPayment& entry, QString* error) {
    return writeAs(entry, false, error);
}

bool PrintedPaymentJournal::writePrinting(PrintedPayment& entry, QString* error) {
    return writeAs(entry, true, error);
}

bool PrintedPaymentJournal::markPrinted(PrintedPayment& entry, QString* error) {
    if (kIdPattern.match(entry.id).hasMatch()) {
        const Folder folder(m_folder, false);
        if (folder.usable() && folder.rename(printingName(entry.id), entryName(entry.id))) {
            folder.sync();
            return true;
        }
    }
    // Not written before the print (or gone): written now, and anything left of it as being
    // printed goes, as the receipt is out.
    if (!write(entry, error))
        return false;
    const Folder folder(m_folder, false);
    if (folder.usable() && folder.regularFile(printingName(entry.id))) {
        folder.unlink(printingName(entry.id));
        folder.sync();
    }
    return true;
}

bool PrintedPaymentJournal::writeAs(PrintedPayment& entry, bool printing, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (entry.id.isEmpty())
        entry.id = newId();
    if (!entry.printedAt.isValid())
        entry.printedAt = QDateTime::currentDateTimeUtc();
    if (!kIdPattern.match(entry.id).hasMatch())
        return fail(QStringLiteral("неверное имя записи %1").arg(entry.id));
    const Folder folder(m_folder, true);
    if (!folder.usable())
        return fail(folder.problem());
    // What cannot be read back would only be moved aside at the next reading.
    QString why;
    const QByteArray bytes = SerializePrintedPayment(entry);
    if (!ParsePrintedPayment(bytes, &why))
        return fail(QStringLiteral("запись не проходит проверку: %1").arg(why));
    const QString target = printing ? printingName(entry.id) : entryName(entry.id);
    const QString temp = tempName(entry.id, printing);
    const int fd =
        ::openat(folder.fd(), nameBytes(temp).constData(),
                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return fail(QStringLiteral("%1: %2").arg(folder.pathOf(temp), systemError(errno)));
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAllToFd(fd, bytes) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && !folder.rename(temp, target)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        folder.unlink(temp);
        return fail(QStringLiteral("%1: %2").arg(folder.pathOf(target), systemError(err)));
    }
    // The entry is in place; syncing the folder makes its name last through a power cut.
    folder.sync();
    return true;
}

bool PrintedPaymentJournal::remove(const QString& id, QString* error) {
    if (!kIdPattern.match(id).hasMatch())
        return true; // no such entry can exist
    const Folder folder(m_folder, false);
    if (folder.missing())
        return true;
    if (!folder.usable()) {
        if (error)
            *error = folder.problem();
        return false;
    }
    bool removed = true;
    for (const QString& name : {entryName(id), printingName(id)}) {
        if (!folder.regularFile(name))
            continue;
        if (::unlinkat(folder.fd(), nameBytes(name).constData(), 0) != 0 && errno != ENOENT) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(folder.pathOf(name), systemError(errno));
            removed = false;
        }
    }
    folder.sync();
    return removed;
}

bool PrintedPaymentJournal::contains(const QString& id) const {
    if (!kIdPattern.match(id).hasMatch())
        return false;
    const Folder folder(m_folder, false);
    return folder.usable() && folder.regularFile(entryName(id));
}

QString PrintedPaymentJournal::setAside(const QString& id, QString* error) {
    if (!kIdPattern.match(id).hasMatch()) {
        if (error)
            *error = QStringLiteral("неверное имя записи %1").arg(id);
        return {};
    }
    const Folder folder(m_folder, false);
    if (!folder.usable()) {
        if (error)
            *error =
                folder.missing() ? QStringLiteral("папки %1 нет").arg(m_folder) : folder.problem();
        return {};
    }
    return moveAside(folder, entryName(id), QStringLiteral(".held"), error);
}

PrintedPaymentJournal::Contents PrintedPaymentJournal::read() {
    Contents out;
    const Folder folder(m_folder, false);
    if (folder.missing())
        return out;
    if (!folder.usable()) {
        out.problem = folder.problem();
        return out;
    }
    const auto damaged = [&](const QString& name, const QString& why) {
        QString error;
        const QString to = moveAside(folder, name, QStringLiteral(".bad"), &error);
        if (to.isEmpty())
            out.problems << QStringLiteral("%1: %2; %3").arg(folder.pathOf(name), why, error);
        else
            out.damaged << QStringLiteral("%1 → %2: %3").arg(folder.pathOf(name), to, why);
    };
    const auto load = [&](const QString& name, QString* why) -> std::optional<PrintedPayment> {
        const std::optional<QByteArray> bytes = readBounded(folder, name, kMaxFileSize, why);
        if (!bytes)
            return std::nullopt;
        return ParsePrintedPayment(*bytes, why);
    };
    int examined = 0;

    // Writes that did not finish: the entry they hold when it is whole, otherwise a copy to keep,
    // out of the way. A whole write of a printed payment's entry is the entry's newest version
    // (a later write would have replaced it), so it takes the place of the file the entry had;
    // and as it is written only once the receipt is out, it stands for the receipt, whatever was
    // left of the entry as being printed. An entry is written as being printed once, before
    // anything else of it.
    const QString tempSuffix = QLatin1String(kTempSuffix);
    const QString printingTemp = QLatin1String(kPrintingSuffix) + tempSuffix;
    for (const QString& name : folder.files()) {
        if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(tempSuffix))
            continue;
        if (++examined > kMaxEntries) {
            out.truncated = true;
            break;
        }
        const bool printing = name.endsWith(printingTemp);
        const QString id =
            name.mid(1, name.size() - 1 - (printing ? printingTemp : tempSuffix).size());
        // Ended before a byte of it was written: it holds nothing, and neither a receipt nor a
        // row was tried after it; the entry's file, if it had one, is as it was.
        struct stat st {};
        if (folder.regularFile(name, &st) && st.st_size == 0) {
            folder.unlink(name);
            continue;
        }
        QString why;
        const std::optional<PrintedPayment> e = load(name, &why);
        if (!e || e->id != id) {
            damaged(name, e ? QStringLiteral("имя записи не совпадает с именем файла") : why);
            continue;
        }
        if (printing && (folder.exists(entryName(id)) || folder.exists(printingName(id)))) {
            damaged(name, QStringLiteral("незавершенная запись, запись журнала уже есть"));
            continue;
        }
        if (folder.rename(name, printing ? printingName(id) : entryName(id))) {
            if (!printing && folder.regularFile(printingName(id)))
                folder.unlink(printingName(id));
            folder.sync();
        }
    }

    // The entries, printed and being printed: an entry being printed whose printed one is there
    // too had its receipt out, and goes.
    const QStringList names = folder.files();
    for (const bool printing : {false, true}) {
        const QString suffix = QLatin1String(printing ? kPrintingSuffix : kEntrySuffix);
        for (const QString& name : names) {
            if (!name.endsWith(suffix))
                continue;
            if (++examined > kMaxEntries) {
                out.truncated = true;
                break;
            }
            QString why;
            std::optional<PrintedPayment> e = load(name, &why);
            if (!e) {
                damaged(name, why);
                continue;
            }
            if (e->id + suffix != name) {
                damaged(name, QStringLiteral("имя записи не совпадает с именем файла"));
                continue;
            }
            if (printing && folder.regularFile(entryName(e->id))) {
                folder.unlink(name);
                folder.sync();
                continue;
            }
            (printing ? out.interrupted : out.entries).push_back(std::move(*e));
        }
    }
    for (auto* list : {&out.entries, &out.interrupted})
        std::sort(list->begin(), list->end(), [](const auto& a, const auto& b) {
            return a.printedAt != b.printedAt ? a.printedAt < b.printedAt : a.id < b.id;
        });
    return out;
}
