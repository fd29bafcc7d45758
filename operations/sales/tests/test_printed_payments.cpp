// The workstation's journal of printed payments: its files as the disk keeps them, and the rows
// written from it once, on the demo database.
#include "PaymentsRig.h"
#include "operations/sales/PrintedPaymentJournal.h"
#include "shell/BasaIdentity.h"
#include "shell/UUserLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

PrintedPayment sample() {
    PrintedPayment e;
    e.database = QStringLiteral("kassa-srv:/var/lib/базы/brinbase.fdb");
    e.basa = QStringLiteral("0123456789abcdef0123456789abcdef");
    e.printedAt = QDateTime(QDate(2035, 1, 2), QTime(12, 0, 1, 250), QTimeZone::utc());
    e.idDoc = 12;
    e.vid = kPaymentVid;
    e.fdate = QDate(2035, 1, 2);
    e.syma = dec("1500");
    e.idKassa = 2;
    e.idSmena = 5;
    e.komment = QStringLiteral("картой, 100%\nвторая строка = да");
    e.receipt = dec("1500");
    e.operation = 1;
    e.triedKeys = {3};
    return e;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// The body of a file with one field's line replaced, and its checksum made right again: what
// the checks of the values must refuse on their own.
QByteArray withField(const QByteArray& file, const char* field, const QByteArray& value) {
    QList<QByteArray> lines = file.split('\n');
    lines.removeLast(); // after the last line break
    lines.removeLast(); // the checksum
    for (QByteArray& l : lines)
        if (l.startsWith(QByteArray(field) + '='))
            l = QByteArray(field) + '=' + value;
    QByteArray body = lines.join('\n') + '\n';
    return body + "sha256=" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() +
           '\n';
}

std::string text(const QStringList& l) {
    return l.join(QStringLiteral(" | ")).toStdString();
}

} // namespace

TEST(PrintedPaymentJournal, EntryIsWrittenForTheOwnerOnlyReadBackChangedAndRemoved) {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Selvant/PAY"));
    PrintedPaymentJournal journal(folder);
    EXPECT_TRUE(journal.read().entries.empty()); // no folder yet: nothing waits

    PrintedPayment e = sample();
    QString error;
    ASSERT_TRUE(journal.write(e, &error)) << error.toStdString();
    ASSERT_FALSE(e.id.isEmpty());
    EXPECT_EQ(filesIn(folder), QStringList{e.id + QStringLiteral(".pay")});
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_EQ(modeOf(folder + QLatin1Char('/') + e.id + QStringLiteral(".pay")), mode_t(0600));
    EXPECT_TRUE(journal.contains(e.id));
    PrintedPaymentJournal::Contents c = journal.read();
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0], e);
    EXPECT_TRUE(c.damaged.isEmpty());

    // Written again with another key tried: still one file, holding the change.
    e.triedKeys.push_back(4);
    ASSERT_TRUE(journal.write(e));
    EXPECT_EQ(filesIn(folder).size(), 1);
    EXPECT_EQ(journal.read().entries.at(0).triedKeys, (std::vector<int>{3, 4}));

    // Oldest first.
    PrintedPayment earlier = sample();
    earlier.printedAt = e.printedAt.addSecs(-60);
    earlier.kind = PrintedPayment::Kind::Deletion;
    earlier.idPlat = 1;
    earlier.operation = 2;
    earlier.triedKeys.clear();
    ASSERT_TRUE(journal.write(earlier));
    c = journal.read();
    ASSERT_EQ(c.entries.size(), 2u);
    EXPECT_EQ(c.entries[0], earlier);
    EXPECT_EQ(c.entries[1], e);

    EXPECT_TRUE(journal.remove(e.id));
    EXPECT_TRUE(journal.remove(e.id)); // gone already: removed all the same
    EXPECT_FALSE(journal.contains(e.id));
    EXPECT_EQ(filesIn(folder), QStringList{earlier.id + QStringLiteral(".pay")});

    // A folder that cannot be made: nothing is written, and the reason is given.
    writeAll(home.filePath(QStringLiteral("file")), "x");
    PrintedPaymentJournal nowhere(home.filePath(QStringLiteral("file/PAY")));
    PrintedPayment lost = sample();
    EXPECT_FALSE(nowhere.write(lost, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PrintedPaymentJournal, ValuesOutOfTheirRangesAreRefusedWithTheReason) {
    PrintedPayment e = sample();
    e.id = QStringLiteral("20350102-120001250-0000abcd");
    const QByteArray file = SerializePrintedPayment(e);
    ASSERT_EQ(ParsePrintedPayment(file), e);
    ASSERT_EQ(SerializePrintedPayment(*ParsePrintedPayment(file)), file);

    const struct {
        const char* field;
        QByteArray value;
    } cases[] = {
        {"kind", "refund"},
        {"id", "../x"},
        {"database", ""},
        {"database", "%d0%b1"}, // not the form written: upper-case digits
        {"basa", ""},
        {"basa", "0123456789ABCDEF0123456789ABCDEF"},
        {"basa", "0123456789abcdef"},
        {"printed", "2035-01-02T12:00:01.250"}, // no zone
        {"sale", "0"},
        {"sale", "012"},
        {"sale", "99999999999"},
        {"plat", "-1"},
        {"vid", "0"},
        {"vid", "2"},
        {"date", "2035-13-01"},
        {"syma", "-5.00"},
        {"syma", "1.005"},
        {"syma", "01.00"},
        {"syma", "21474836.48"},
        {"syma", "1500"},
        {"desk", "+2"},
        {"comment", "%00"},
        {"comment", "%FF"},
        {"comment", QByteArray(2001 * 3, 'a')},
        {"receipt", "1e3"},
        {"operation", "3"},
        {"tried", "1,,2"},
        {"tried", "0"},
        {"tried", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17"},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_FALSE(ParsePrintedPayment(withField(file, c.field, c.value), &why))
            << c.field << "=" << c.value.left(40).constData();
        EXPECT_TRUE(why.contains(QLatin1String(c.field))) << why.toStdString();
    }
    // A deletion is of a stored payment, registered with a return.
    PrintedPayment d = e;
    d.kind = PrintedPayment::Kind::Deletion;
    d.operation = 2;
    EXPECT_FALSE(ParsePrintedPayment(SerializePrintedPayment(d))); // no ID_PLAT
    d.idPlat = 4;
    EXPECT_TRUE(ParsePrintedPayment(SerializePrintedPayment(d)));
    d.operation = 1;
    EXPECT_FALSE(ParsePrintedPayment(SerializePrintedPayment(d)));
}

TEST(PrintedPaymentJournal, DamagedFilesAreMovedAsideNeverDeletedAndTheRestIsRead) {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("PAY"));
    PrintedPaymentJournal journal(folder);
    PrintedPayment good = sample();
    ASSERT_TRUE(journal.write(good));
    PrintedPayment other = sample();
    other.id = QStringLiteral("other");
    const QByteArray whole = SerializePrintedPayment(other);
    QByteArray changed = whole;
    changed.replace("syma=1500.00", "syma=1700.00");

    const struct {
        const char* name;
        const char* file;
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {"cut short", "other.pay", whole.left(whole.size() / 2), "оборван"},
        {"an amount changed", "other.pay", changed, "контрольная сумма"},
        {"a field added", "other.pay", QByteArray(whole).insert(whole.indexOf("kind="), "x=1\n"),
         "строк"},
        {"too large", "other.pay", QByteArray(PrintedPaymentJournal::kMaxFileSize + 10, 'x'),
         "больше"},
        {"another program's text", "other.pay", "[Settings]\nPath=1\n", "не файл журнала"},
        {"another entry's file", "someone.pay", whole, "не совпадает"},
        {"a write cut short", ".other.tmp", whole.left(40), "оборван"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(c.file);
        writeAll(path, c.bytes);
        const PrintedPaymentJournal::Contents read = journal.read();
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(read.entries[0], good);
        ASSERT_EQ(read.damaged.size(), 1) << text(read.damaged);
        EXPECT_TRUE(read.damaged[0].contains(QString::fromUtf8(c.why))) << text(read.damaged);
        EXPECT_TRUE(read.problems.isEmpty());
        // Kept as it was, out of the journal's way.
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(readAll(path + QStringLiteral(".bad")), c.bytes);
        QFile::remove(path + QStringLiteral(".bad"));
    }
    // One moved aside before is never replaced by the next.
    writeAll(folder + QStringLiteral("/other.pay"), "1");
    journal.read();
    writeAll(folder + QStringLiteral("/other.pay"), "2");
    journal.read();
    EXPECT_EQ(readAll(folder + QStringLiteral("/other.pay.bad")), "1");
    EXPECT_EQ(readAll(folder + QStringLiteral("/other.pay.bad.1")), "2");

    // A write whose rename did not happen: whole and alone, it is the entry.
    writeAll(folder + QStringLiteral("/.other.tmp"), whole);
    PrintedPaymentJournal::Contents read = journal.read();
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_TRUE(journal.contains(QStringLiteral("other")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.other.tmp")));
    // Beside its entry (a key added as the row was tried, when the program ended): the newer
    // version of the entry, which takes its place; nothing damaged.
    PrintedPayment newer = other;
    newer.triedKeys.push_back(4);
    writeAll(folder + QStringLiteral("/.other.tmp"), SerializePrintedPayment(newer));
    read = journal.read();
    EXPECT_TRUE(read.damaged.isEmpty()) << text(read.damaged);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_TRUE(std::find(read.entries.begin(), read.entries.end(), newer) != read.entries.end());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.other.tmp")));
    // One that ended before a byte was written holds nothing: it goes, the entry as it was.
    writeAll(folder + QStringLiteral("/.other.tmp"), QByteArray());
    read = journal.read();
    EXPECT_TRUE(read.damaged.isEmpty()) << text(read.damaged);
    EXPECT_TRUE(std::find(read.entries.begin(), read.entries.end(), newer) != read.entries.end());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.other.tmp")));
}

TEST(PrintedPaymentJournal, EntryBeingPrintedIsReadAsInterruptedUntilItsReceiptIsOut) {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("PAY"));
    PrintedPaymentJournal journal(folder);
    PrintedPayment e = sample();
    ASSERT_TRUE(journal.writePrinting(e));
    const QString printing = folder + QLatin1Char('/') + e.id + QStringLiteral(".printing");
    EXPECT_EQ(filesIn(folder), QStringList{e.id + QStringLiteral(".printing")});
    EXPECT_EQ(modeOf(printing), mode_t(0600));
    EXPECT_FALSE(journal.contains(e.id));
    PrintedPaymentJournal::Contents c = journal.read();
    EXPECT_TRUE(c.entries.empty());
    ASSERT_EQ(c.interrupted.size(), 1u);
    EXPECT_EQ(c.interrupted[0], e);

    // Printed: the same entry, now that of a printed payment.
    ASSERT_TRUE(journal.markPrinted(e));
    EXPECT_EQ(filesIn(folder), QStringList{e.id + QStringLiteral(".pay")});
    c = journal.read();
    EXPECT_TRUE(c.interrupted.empty());
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0], e);
    // One that could not be written before its print is written as printed.
    PrintedPayment late = sample();
    late.printedAt = e.printedAt.addSecs(1);
    ASSERT_TRUE(journal.markPrinted(late));
    EXPECT_TRUE(journal.contains(late.id));
    // One whose receipt did not print goes.
    PrintedPayment failed = sample();
    ASSERT_TRUE(journal.writePrinting(failed));
    EXPECT_TRUE(journal.remove(failed.id));
    EXPECT_EQ(journal.read().entries.size(), 2u);
    EXPECT_EQ(filesIn(folder).size(), 2);
    EXPECT_TRUE(journal.remove(late.id));

    // Writes as being printed that were cut short: whole, the entry is interrupted; not begun,
    // no receipt was sent after it and it goes; never a damaged file.
    PrintedPayment cut = sample();
    cut.id = QStringLiteral("cut");
    writeAll(folder + QStringLiteral("/.cut.printing.tmp"), SerializePrintedPayment(cut));
    writeAll(folder + QStringLiteral("/.empty.printing.tmp"), QByteArray());
    // An entry left as being printed beside its printed one: its receipt was out.
    writeAll(printing, SerializePrintedPayment(e));
    c = journal.read();
    EXPECT_TRUE(c.damaged.isEmpty()) << text(c.damaged);
    ASSERT_EQ(c.interrupted.size(), 1u);
    EXPECT_EQ(c.interrupted[0], cut);
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0], e);
    EXPECT_EQ(filesIn(folder),
              (QStringList{e.id + QStringLiteral(".pay"), QStringLiteral("cut.printing")}));
}

// An older version's entry names its database by path alone: it is read as it is, and written
// back in its own form, so that nothing of it changes until it is known whose it is.
TEST(PrintedPaymentJournal, EntryOfTheOlderVersionIsReadAndWrittenInItsOwnForm) {
    PrintedPayment older = sample();
    older.id = QStringLiteral("older");
    older.basa.clear();
    const QByteArray file = SerializePrintedPayment(older);
    EXPECT_TRUE(file.startsWith("BRINDOVA-PRINTED-PAYMENT 1\nid=older\nkind=payment\ndatabase="));
    EXPECT_FALSE(file.contains("\nbasa="));
    ASSERT_EQ(ParsePrintedPayment(file), older);

    PrintedPayment e = sample();
    e.id = QStringLiteral("newer");
    const QByteArray newer = SerializePrintedPayment(e);
    EXPECT_TRUE(newer.startsWith("BRINDOVA-PRINTED-PAYMENT 2\n"));
    EXPECT_TRUE(newer.contains("\nbasa=0123456789abcdef0123456789abcdef\nprinted="));
    ASSERT_EQ(ParsePrintedPayment(newer), e);
    // Each form with exactly its own fields.
    QByteArray withoutBasa = newer;
    withoutBasa.replace("BRINDOVA-PRINTED-PAYMENT 2", "BRINDOVA-PRINTED-PAYMENT 1");
    QString why;
    EXPECT_FALSE(ParsePrintedPayment(withField(withoutBasa, "id", "newer"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("строк"))) << why.toStdString();
}

// The journal's folder is used only when it is the user's own real folder: a link in its place
// (whose target anyone who made the link chose), another user's folder (whose entries that user
// could have put there), one its owner cannot read and a file are refused with the reason, and
// nothing is read from them or written into them. A link inside the folder is no entry either.
TEST(PrintedPaymentJournal, FolderThatIsALinkAnotherUsersUnreadableOrAFileIsNeitherReadNorWritten) {
    QTemporaryDir home;
    const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    PrintedPayment planted = sample();
    planted.id = QStringLiteral("planted");
    writeAll(elsewhere + QStringLiteral("/planted.pay"), SerializePrintedPayment(planted));
    const QString link = home.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(elsewhere, link));
    const QString locked = home.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    const QString file = home.filePath(QStringLiteral("file"));
    writeAll(file, "x");
    struct Case {
        const char* name;
        QString folder;
        const char* why;
    };
    std::vector<Case> cases = {
        {"a link", link, "символическая ссылка, а не папка"},
        {"unreadable", locked, "нет доступа к папке"},
        {"a file", file, "не является папкой"},
    };
    // A folder of another user (root's) that anyone may write to.
    if (::geteuid() != 0)
        cases.push_back(
            {"another user's", QStringLiteral("/tmp"), "принадлежит другому пользователю"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintedPaymentJournal journal(c.folder);
        const QString problem = journal.check();
        EXPECT_TRUE(problem.contains(c.folder) && problem.contains(QString::fromUtf8(c.why)))
            << problem.toStdString();
        const PrintedPaymentJournal::Contents read = journal.read();
        EXPECT_EQ(read.problem, problem);
        EXPECT_TRUE(read.entries.empty());
        EXPECT_TRUE(read.damaged.isEmpty());
        PrintedPayment e = sample();
        e.id = QStringLiteral("brindova-test-never-written");
        QString error;
        EXPECT_FALSE(journal.write(e, &error));
        EXPECT_EQ(error, problem);
        EXPECT_FALSE(journal.writePrinting(e, &error));
        EXPECT_FALSE(journal.markPrinted(e, &error));
        EXPECT_FALSE(journal.contains(QStringLiteral("planted")));
        EXPECT_FALSE(journal.remove(QStringLiteral("planted"), &error));
    }
    EXPECT_EQ(filesIn(elsewhere), QStringList{QStringLiteral("planted.pay")});
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/brindova-test-never-written.pay")));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0700), 0);

    // A link in the folder leads nowhere: neither read as an entry nor removed through.
    const QString folder = home.filePath(QStringLiteral("PAY"));
    PrintedPaymentJournal journal(folder);
    EXPECT_EQ(journal.check(), QString());
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/planted.pay"),
                            folder + QStringLiteral("/planted.pay")));
    const PrintedPaymentJournal::Contents read = journal.read();
    EXPECT_TRUE(read.entries.empty());
    EXPECT_TRUE(read.damaged.isEmpty());
    EXPECT_FALSE(journal.contains(QStringLiteral("planted")));
    EXPECT_TRUE(journal.remove(QStringLiteral("planted")));
    EXPECT_EQ(readAll(elsewhere + QStringLiteral("/planted.pay")),
              SerializePrintedPayment(planted));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/planted.pay")).isSymLink());
}

// --- Rows written from the journal ----------------------------------------------------------

namespace {

struct Payment {
    int idPlat;
    const char* syma;
    int isDel = 0;
    int desk = PaymentsRig::kOwnDesk;
};

enum class Outcome { Written, AlreadyStored, SetAside };

struct ReplayCase {
    const char* name;
    std::vector<Payment> before;
    PrintedPayment::Kind kind;
    int idPlat;             // of a change or a deletion
    const char* syma;       // the row's amount to store
    const char* original;   // a change: the amount it was printed from
    std::vector<int> tried; // keys a new row was offered under
    Outcome outcome;
    std::vector<Payment> after; // every row of the sale, in key order
    const char* paid;
};

const ReplayCase kReplayCases[] = {
    {"new payment never tried",
     {},
     PrintedPayment::Kind::Payment,
     0,
     "1500",
     "0",
     {},
     Outcome::Written,
     {{1, "1500"}},
     "1500"},
    {"new payment stored before the link broke",
     {{1, "1500"}},
     PrintedPayment::Kind::Payment,
     0,
     "1500",
     "0",
     {1},
     Outcome::AlreadyStored,
     {{1, "1500"}},
     "1500"},
    {"its key holds another desk's payment",
     {{1, "200", 0, PaymentsRig::kOtherDesk}},
     PrintedPayment::Kind::Payment,
     0,
     "1300",
     "0",
     {1},
     Outcome::Written,
     {{1, "200", 0, PaymentsRig::kOtherDesk}, {2, "1300"}},
     "1500"},
    {"an equal payment stored before, not under its keys",
     {{1, "700"}},
     PrintedPayment::Kind::Payment,
     0,
     "700",
     "0",
     {},
     Outcome::Written,
     {{1, "700"}, {2, "700"}},
     "1400"},
    {"change not stored",
     {{1, "1500"}},
     PrintedPayment::Kind::Payment,
     1,
     "1200",
     "1500",
     {},
     Outcome::Written,
     {{1, "1200"}},
     "1200"},
    {"change stored",
     {{1, "1200"}},
     PrintedPayment::Kind::Payment,
     1,
     "1200",
     "1500",
     {},
     Outcome::AlreadyStored,
     {{1, "1200"}},
     "1200"},
    {"change overtaken elsewhere",
     {{1, "1000"}},
     PrintedPayment::Kind::Payment,
     1,
     "1200",
     "1500",
     {},
     Outcome::SetAside,
     {{1, "1000"}},
     "1000"},
    {"deletion not stored",
     {{1, "1500"}},
     PrintedPayment::Kind::Deletion,
     1,
     "1500",
     "1500",
     {},
     Outcome::Written,
     {{1, "1500", 1}},
     "0"},
    {"deletion stored",
     {{1, "1500", 1}},
     PrintedPayment::Kind::Deletion,
     1,
     "1500",
     "1500",
     {},
     Outcome::AlreadyStored,
     {{1, "1500", 1}},
     "0"},
    {"deleted payment gone",
     {},
     PrintedPayment::Kind::Deletion,
     1,
     "1500",
     "1500",
     {},
     Outcome::SetAside,
     {},
     "0"},
};

QStringList rowsOf(const std::vector<Payment>& rows) {
    QStringList out;
    for (const Payment& p : rows)
        out << paymentText(p.idPlat, kPaymentVid, dec(p.syma), p.isDel, p.desk);
    return out;
}

PrintedPayment entryFor(PaymentsRig& rig, int idDoc) {
    PrintedPayment e;
    e.database = rig.conn().params().path;
    e.basa = BasaIdentity(rig.conn());
    e.printedAt = QDateTime::currentDateTimeUtc();
    e.idDoc = idDoc;
    e.fdate = rig.day;
    e.idKassa = PaymentsRig::kOwnDesk;
    e.idSmena = 1;
    return e;
}

} // namespace

class PrintedReplayTest : public ::testing::Test {
protected:
    PrintedReplay replay(PrintedReplayTell tell = PrintedReplayTell::Everything) {
        return ReplayPrintedPayments(rig.conn(), rig.printedJournal.path(), rig.ui, tell);
    }
    QStringList journalFiles() { return filesIn(rig.printedJournal.path()); }

    PaymentsRig rig;
};

TEST_F(PrintedReplayTest, EachEntryIsWrittenOnceAndARowStoredBeforeIsNotWrittenAgain) {
    for (const ReplayCase& c : kReplayCases) {
        SCOPED_TRACE(c.name);
        const int id = rig.addSale("1500");
        for (const Payment& p : c.before)
            rig.addPayment(id, p.idPlat, kPaymentVid, p.syma, p.isDel, p.desk);
        PrintedPayment e = entryFor(rig, id);
        e.kind = c.kind;
        e.idPlat = c.idPlat;
        e.syma = dec(c.syma);
        e.originalSyma = dec(c.original);
        e.receipt = c.kind == PrintedPayment::Kind::Deletion ? dec(c.syma)
                    : c.idPlat > 0                           ? dec(c.original) - dec(c.syma)
                                                             : dec(c.syma);
        e.operation = c.kind == PrintedPayment::Kind::Deletion || c.idPlat > 0 ? 2 : 1;
        e.triedKeys = c.tried;
        ASSERT_TRUE(PrintedPaymentJournal(rig.printedJournal.path()).write(e));
        rig.shown.clear();
        rig.log.clear();

        const PrintedReplay r = replay();
        EXPECT_EQ(r.written.size(), c.outcome == Outcome::Written ? 1u : 0u);
        EXPECT_EQ(r.alreadyStored.size(), c.outcome == Outcome::AlreadyStored ? 1u : 0u);
        EXPECT_EQ(r.setAside.size(), c.outcome == Outcome::SetAside ? 1u : 0u);
        EXPECT_TRUE(r.waiting.empty());
        EXPECT_EQ(text(rig.storedPayments(id)), text(rowsOf(c.after)));
        EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), dec(c.paid));
        EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("1500") - dec(c.paid));
        // Nothing is printed again.
        EXPECT_TRUE(rig.printer.calls.empty());
        EXPECT_EQ(rig.receipts(), 0);
        // The entry is gone from the journal; one that cannot be written is kept aside.
        EXPECT_EQ(journalFiles(), c.outcome == Outcome::SetAside
                                      ? QStringList{e.id + QStringLiteral(".pay.held")}
                                      : QStringList{});
        // Said once, to the user and in the log.
        ASSERT_EQ(rig.shown.size(), 1) << text(rig.shown);
        EXPECT_TRUE(rig.shown[0].contains(PrintedPaymentText(e))) << rig.shown[0].toStdString();
        const char* said = c.outcome == Outcome::Written ? "I:Журнал напечатанных "
                                                           "платежей: записано: "
                           : c.outcome == Outcome::AlreadyStored ? "I:Журнал напечатанных "
                                                                   "платежей: уже было записано: "
                                                                 : "E:Журнал напечатанных "
                                                                   "платежей: не может быть "
                                                                   "записано: ";
        EXPECT_TRUE(rig.logged(QString::fromUtf8(said) + PrintedPaymentText(e))) << text(rig.log);

        // The next start finds nothing to write.
        rig.shown.clear();
        const PrintedReplay again = replay();
        EXPECT_FALSE(again.stored());
        EXPECT_TRUE(again.setAside.empty());
        EXPECT_TRUE(rig.shown.isEmpty());
        EXPECT_EQ(text(rig.storedPayments(id)), text(rowsOf(c.after)));
        for (const QString& f : journalFiles())
            QFile::remove(rig.printedJournal.filePath(f));
    }
}

// Entries are this database's by its own identity, not by the address it was reached at: one kept
// at another address of this database is written; one of another database kept at this very
// address is left, and listed at every start with the database it belongs to.
TEST_F(PrintedReplayTest, EntriesThatCannotBeWrittenNowWaitAndThoseOfAnotherDatabaseAreLeft) {
    const int id = rig.addSale("1500");
    PrintedPaymentJournal journal(rig.printedJournal.path());
    PrintedPayment mine = entryFor(rig, id);
    mine.syma = mine.receipt = dec("1000");
    mine.database = QStringLiteral("127.0.0.1/3050:") + rig.conn().params().path;
    PrintedPayment elsewhere = entryFor(rig, id);
    elsewhere.syma = elsewhere.receipt = dec("500");
    elsewhere.basa = QStringLiteral("fedcba9876543210fedcba9876543210");
    ASSERT_NE(elsewhere.basa, mine.basa);
    ASSERT_TRUE(journal.write(mine));
    ASSERT_TRUE(journal.write(elsewhere));
    const QString otherLine =
        PrintedPaymentText(elsewhere) +
        QStringLiteral(": база данных %1, код %2").arg(rig.conn().params().path, elsewhere.basa);

    // The sale is being written on another workstation: the row waits.
    rig.lockSale(id);
    PrintedReplay r = replay();
    EXPECT_FALSE(r.stored());
    ASSERT_EQ(r.waiting.size(), 1u);
    EXPECT_EQ(r.waiting[0].entry.id, mine.id);
    ASSERT_EQ(r.otherDatabase.size(), 1u);
    EXPECT_EQ(r.otherDatabase[0].entry, elsewhere);
    ASSERT_EQ(rig.shown.size(), 1);
    EXPECT_TRUE(rig.shown[0].startsWith(QStringLiteral("Пока не записаны")))
        << rig.shown[0].toStdString();
    EXPECT_TRUE(rig.shown[0].contains(PrintedPaymentText(mine)));
    EXPECT_TRUE(rig.shown[0].contains(QStringLiteral("Платежи другой базы данных, будут записаны "
                                                     "при подключении к ней:\n") +
                                      otherLine))
        << rig.shown[0].toStdString();
    EXPECT_TRUE(rig.logged(QStringLiteral("I:Журнал напечатанных платежей: запись другой базы "
                                          "данных: ") +
                           otherLine))
        << text(rig.log);
    EXPECT_EQ(rig.paymentRows(id), 0);
    // Before a payment action the user hears only of what changed.
    rig.shown.clear();
    r = replay(PrintedReplayTell::Changes);
    EXPECT_EQ(r.waiting.size(), 1u);
    EXPECT_EQ(r.otherDatabase.size(), 1u);
    EXPECT_TRUE(rig.shown.isEmpty());

    rig.unlock();
    rig.shown.clear();
    r = replay();
    EXPECT_EQ(r.written.size(), 1u);
    EXPECT_EQ(text(rig.storedPayments(id)), "1/1/1000.00/0/2");
    EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("500"));
    // The other database's entry stays for when its database is connected, and is listed again.
    EXPECT_EQ(journalFiles(), QStringList{elsewhere.id + QStringLiteral(".pay")});
    ASSERT_EQ(rig.shown.size(), 1);
    EXPECT_TRUE(rig.shown[0].contains(otherLine));
    EXPECT_EQ(rig.payments.pendingCount(), 0);
}

// An entry the older version kept names its database only by the path it was reached at, which
// may lead elsewhere now: it is written only when the cashier, asked at start with both paths,
// says it is this database's; otherwise it stays, listed among the other databases' entries.
// Before a payment action nobody is asked and nothing of it is written.
TEST_F(PrintedReplayTest, EntryOfTheOlderVersionIsWrittenOnlyWhenTheCashierSaysItIsThisDatabases) {
    const int id = rig.addSale("1500");
    const QString folder = rig.printedJournal.path();
    PrintedPaymentJournal journal(folder);
    PrintedPayment paid = entryFor(rig, id);
    paid.basa.clear();
    paid.database = QStringLiteral("localhost/3050:/var/lib/firebird/brinbase.fdb");
    paid.syma = paid.receipt = dec("1000");
    PrintedPayment printing = paid;
    printing.syma = printing.receipt = dec("500");
    ASSERT_TRUE(journal.write(paid));
    ASSERT_TRUE(journal.writePrinting(printing));
    const QByteArray olderFile = readAll(folder + QLatin1Char('/') + paid.id + ".pay");
    ASSERT_TRUE(olderFile.startsWith("BRINDOVA-PRINTED-PAYMENT 1\n"));

    PrintedReplay r = replay(PrintedReplayTell::Changes);
    EXPECT_TRUE(rig.asked.isEmpty());
    EXPECT_EQ(r.otherDatabase.size(), 2u);
    EXPECT_FALSE(r.stored());

    // Not this one's, says the cashier: both stay as they were, listed with their database.
    rig.answers = {false, false};
    r = replay();
    ASSERT_EQ(rig.asked.size(), 2) << text(rig.asked);
    for (const QString& q : rig.asked) {
        EXPECT_TRUE(q.startsWith("Напечатанный платеж сохранен прежней версией программы, "
                                 "которая не записывала код базы данных:\n"))
            << q.toStdString();
        EXPECT_TRUE(q.contains(QStringLiteral("Он сохранен при подключении к базе данных %1, "
                                              "программа подключена к %2.")
                                   .arg(paid.database, rig.conn().params().path)))
            << q.toStdString();
    }
    EXPECT_EQ(r.otherDatabase.size(), 2u);
    EXPECT_EQ(rig.paymentRows(id), 0);
    ASSERT_EQ(rig.shown.size(), 1);
    EXPECT_TRUE(rig.shown[0].contains(PrintedPaymentText(paid) +
                                      QStringLiteral(": база данных %1 (записано прежней версией "
                                                     "программы)")
                                          .arg(paid.database)))
        << rig.shown[0].toStdString();
    EXPECT_TRUE(rig.shown[0].contains(PrintedPaymentText(printing) +
                                      QStringLiteral(": база данных %1 (записано прежней версией "
                                                     "программы); печать чека была прервана")
                                          .arg(paid.database)))
        << rig.shown[0].toStdString();
    EXPECT_EQ(readAll(folder + QLatin1Char('/') + paid.id + ".pay"), olderFile);

    // It is: the printed payment is written; about the receipt left printing the tape is asked.
    rig.asked.clear();
    rig.answers = {true, true, true};
    r = replay();
    EXPECT_EQ(rig.asked.size(), 3) << text(rig.asked);
    EXPECT_TRUE(rig.asked[1].startsWith("Работа программы была прервана во время печати чека"));
    EXPECT_EQ(r.written.size(), 2u);
    EXPECT_TRUE(r.otherDatabase.empty());
    EXPECT_EQ(text(rig.storedPayments(id)), "1/1/1000.00/0/2 | 2/1/500.00/0/2");
    EXPECT_TRUE(journalFiles().isEmpty()) << text(journalFiles());
    EXPECT_TRUE(rig.logged(QStringLiteral("I:Журнал напечатанных платежей: запись прежней версии "
                                          "программы отнесена к базе данных %1 (ответ кассира): ")
                               .arg(rig.conn().params().path) +
                           PrintedPaymentText(paid)))
        << text(rig.log);
}

// A payment kept here while the same client paid again elsewhere: written all the same (its
// receipt is on the tape), and the sale it leaves overpaid is named to the cashier, in the log and
// in the user action log, so that the return can be made.
TEST_F(PrintedReplayTest, PaymentWrittenThatLeavesItsSaleOverpaidNamesTheSale) {
    const int id = rig.addSale("1500");
    rig.addPayment(id, 1, kPaymentVid, "1500", 0, PaymentsRig::kOtherDesk);
    PrintedPayment kept = entryFor(rig, id);
    kept.syma = kept.receipt = dec("1500");
    ASSERT_TRUE(PrintedPaymentJournal(rig.printedJournal.path()).write(kept));
    // One written that leaves its sale owing is not named.
    const int owing = rig.addSale("1500");
    PrintedPayment part = entryFor(rig, owing);
    part.syma = part.receipt = dec("600");
    ASSERT_TRUE(PrintedPaymentJournal(rig.printedJournal.path()).write(part));
    const int logRows = rig.scalar(QStringLiteral("select count(*) from LOG_USER_MONITOR")).toInt();

    const PrintedReplay r = replay(PrintedReplayTell::Changes);
    EXPECT_EQ(r.written.size(), 2u);
    EXPECT_EQ(rig.saleField(id, "SYMA_DOLG"), dec("-1500"));
    const QString named = QStringLiteral("Продажа № %1 переплачена на 1500.00: проверьте, не "
                                         "оплачена ли она дважды")
                              .arg(id);
    EXPECT_EQ(r.overpaid, QStringList{named});
    ASSERT_EQ(rig.shown.size(), 1);
    EXPECT_TRUE(rig.shown[0].contains(PrintedPaymentText(kept) + QStringLiteral("\n") +
                                      PrintedPaymentText(part) + QStringLiteral("\n\n") + named))
        << rig.shown[0].toStdString();
    EXPECT_TRUE(rig.logged(QStringLiteral("E:Журнал напечатанных платежей: ") + named));
    EXPECT_EQ(rig.scalar(QStringLiteral("select count(*) from LOG_USER_MONITOR")).toInt(),
              logRows + 1);
    EXPECT_EQ(rig.scalar(QStringLiteral("select VID || '|' || ID_OBJ_ZAG || '|' || KOMMENT || '|' "
                                        "|| OBJ_ZAG_NAME from LOG_USER_MONITOR where ID_OBJ_ZAG = "
                                        ":ID"),
                         {{"ID", id}})
                  .toString(),
              QStringLiteral("6012|%1|%2|").arg(id).arg(named) +
                  GetUserLogObjText(kUserLogObjSale, id, &rig.conn()));
}

namespace {

// The files of a folder as they are now, and the folder put back to them: the journal as the
// disk holds it at the moment a program ends.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& f : filesIn(folder))
        files[f] = readAll(folder + QLatin1Char('/') + f);
    return files;
}

void restore(const QString& folder, const std::map<QString, QByteArray>& files) {
    for (const QString& f : filesIn(folder))
        QFile::remove(folder + QLatin1Char('/') + f);
    for (const auto& [name, bytes] : files)
        writeAll(folder + QLatin1Char('/') + name, bytes);
}

} // namespace

// The program ends while the register prints a receipt (killed, the power cut): whether the
// receipt came out nobody knows but the register's tape. The next start asks the cashier about
// that receipt; Yes writes its payment or deletion once, No writes nothing, and either way the
// entry leaves the journal. A replay that cannot ask leaves it waiting, and one that runs while
// this program is printing (a register's message box lets the event loop run) does not take the
// receipt being printed for an interrupted one.
TEST_F(PrintedReplayTest, ReceiptInterruptedByTheProgramsEndIsAskedAboutAtTheNextStart) {
    const struct {
        const char* name;
        bool deletion;
        bool printed; // the receipt came out before the program ended
        bool answer;  // the cashier's, from the tape
        const char* rows;
        const char* paid;
        const char* told;
    } cases[] = {
        {"payment printed", false, true, true, "1/1/1500.00/0/2", "1500", "Записаны платежи"},
        {"payment not printed", false, false, false, "", "0",
         "Не записаны, так как чек не был напечатан"},
        {"deletion printed", true, true, true, "1/1/1500.00/1/2", "0", "Записаны платежи"},
        {"deletion not printed", true, false, false, "1/1/1500.00/0/2", "1500",
         "Не записаны, так как чек не был напечатан"},
    };
    const QString folder = rig.printedJournal.path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = rig.addSale("1500");
        if (c.deletion)
            rig.addPayment(id, 1, kPaymentVid, "1500");
        const int receiptsBefore = rig.receipts();
        std::map<QString, QByteArray> atTheEnd;
        QStringList askedWhilePrinting;
        rig.printer.beforePrint = [&] {
            // Told meanwhile that the connection came back: nothing to ask about yet.
            ReplayPrintedPayments(rig.conn(), folder, rig.ui);
            askedWhilePrinting = rig.asked;
            if (!c.printed) {
                atTheEnd = snapshot(folder);
                rig.failNextReceipt();
            }
        };
        rig.printer.afterPrint = [&] { atTheEnd = snapshot(folder); };
        // The row cannot be written after the print, so that the journal is what the end left.
        rig.lockSale(id);
        if (c.deletion) {
            rig.show(id, 1);
            rig.answers = {true};
            rig.payments.APlatDel();
        } else {
            rig.show(id);
            auto card = rig.payments.APlatAdd(AllRights());
            ASSERT_TRUE(card);
            card->entry().Ok(card->entry().original());
        }
        rig.printer.beforePrint = rig.printer.afterPrint = nullptr;
        EXPECT_EQ(askedWhilePrinting,
                  c.deletion ? QStringList{PaymentTexts::kDeleteQuestion} : QStringList{});
        EXPECT_EQ(rig.receipts() - receiptsBefore, c.printed ? 1 : 0);
        // The program ended there; at its next start the server is back.
        ASSERT_EQ(atTheEnd.size(), 1u);
        EXPECT_TRUE(atTheEnd.begin()->first.endsWith(QStringLiteral(".printing")));
        restore(folder, atTheEnd);
        rig.unlock();
        rig.asked.clear();
        rig.shown.clear();

        // Not asked before a payment action: it waits.
        PrintedReplay r = replay(PrintedReplayTell::Changes);
        EXPECT_EQ(r.unanswered, 1);
        EXPECT_TRUE(rig.asked.isEmpty());
        EXPECT_EQ(journalFiles().size(), 1);

        rig.answers = {c.answer};
        r = replay();
        ASSERT_EQ(rig.asked.size(), 1);
        EXPECT_TRUE(rig.asked[0].startsWith("Работа программы была прервана во время печати чека"))
            << rig.asked[0].toStdString();
        EXPECT_TRUE(rig.asked[0].contains(QStringLiteral("продажа %1").arg(id)));
        EXPECT_EQ(r.written.size(), c.answer ? 1u : 0u);
        EXPECT_EQ(r.notPrinted.size(), c.answer ? 0u : 1u);
        EXPECT_EQ(text(rig.storedPayments(id)), c.rows);
        EXPECT_EQ(rig.saleField(id, "SYMA_PLAT"), dec(c.paid));
        ASSERT_EQ(rig.shown.size(), 1);
        EXPECT_TRUE(rig.shown[0].startsWith(QString::fromUtf8(c.told)))
            << rig.shown[0].toStdString();
        EXPECT_TRUE(journalFiles().isEmpty()) << text(journalFiles());
        EXPECT_EQ(rig.receipts() - receiptsBefore, c.printed ? 1 : 0); // nothing printed again

        // Once only.
        rig.asked.clear();
        EXPECT_FALSE(replay().stored());
        EXPECT_TRUE(rig.asked.isEmpty());
        EXPECT_EQ(text(rig.storedPayments(id)), c.rows);
    }
}
