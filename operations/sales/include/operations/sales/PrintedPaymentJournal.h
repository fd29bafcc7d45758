#pragma once

#include "base/Decimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The workstation's journal of printed payments: a payment (or the deletion of one) whose
// receipt the fiscal register has printed and whose row is not stored in the database yet. The
// entry is written before the receipt is printed, as being printed, becomes that of a printed
// payment as soon as the receipt is out, and is removed once the row is committed, so that money
// taken with a receipt is recorded once, even when the server goes away meanwhile or the
// program ends, printing or not. Each entry is a small file of its own in the journal's folder,
// written to a temporary file, synced and renamed, readable by the user alone. The folder is used
// only when it is the user's own real folder: never through a link, nor one of another user,
// whose entries could have been put there by someone else. No database here: storing the rows is
// the payments' business (Payments.h).

struct PrintedPayment {
    enum class Kind { Payment, Deletion };

    QString id; // the entry's name in the journal; given when it is first written
    Kind kind = Kind::Payment;
    QString database; // the path the database was reached at, for people to read
    // The identity of the database the row belongs to (32 hexadecimal digits the database holds):
    // what the entry is matched by, whatever address the database is reached at. Empty in an
    // entry an older version wrote, which named its database by the path alone.
    QString basa;
    QDateTime printedAt;
    // The row to store, as the card accepted it (a deletion: the row to mark deleted).
    int idDoc = 0;
    int idPlat = 0; // 0: a new row; otherwise the stored row changed or deleted
    int vid = 1;
    QDate fdate;
    Decimal syma{0, 2};
    int idKassa = 0;
    int idSmena = 0;
    QString komment;
    // A changed row: its amount before the change, which the receipt's difference starts from.
    Decimal originalSyma{0, 2};
    // The receipt printed: its amount and register operation (1 sale, 2 return).
    Decimal receipt{0, 2};
    int operation = 1;
    // The keys a new row was offered to the database under: a row found under one of them with
    // this kind, desk and amount is this payment, stored before the link broke.
    std::vector<int> triedKeys;

    friend bool operator==(const PrintedPayment&, const PrintedPayment&) = default;
};

// The file of an entry, and back. Reading takes the file as outside input: anything but a whole,
// unchanged file of this program (a size beyond the bound, a missing or repeated or unknown
// field, a value out of its range, a checksum that does not match) is refused, with the reason.
// An entry without the database's identity is written, and read, in the older version's form.
QByteArray SerializePrintedPayment(const PrintedPayment& entry);
std::optional<PrintedPayment> ParsePrintedPayment(const QByteArray& bytes, QString* why = nullptr);

class PrintedPaymentJournal {
public:
    // Bounds of what is read: a file larger than this is damaged; entries beyond the count wait
    // for the next reading.
    static constexpr qsizetype kMaxFileSize = 64 * 1024;
    static constexpr int kMaxEntries = 500;
    // Keys one new row may be offered under (PrintedPayment::triedKeys).
    static constexpr int kMaxTriedKeys = 16;

    explicit PrintedPaymentJournal(QString folder);
    const QString& folder() const { return m_folder; }

    // Makes the folder (owner only) when it is missing; why it cannot hold the journal (a
    // symbolic link, not a folder, another user's, no access), or empty when it can. Nothing is
    // read from or written to such a folder.
    QString check();

    // Writes the entry of a printed payment, giving it an id when it has none; the folder is
    // made (owner only) when missing. On failure nothing of it is left under its name, the
    // reason is in error, and a version written before stays as it was.
    bool write(PrintedPayment& entry, QString* error = nullptr);
    // Writes the entry as being printed, before its receipt is sent to the register: should the
    // program end before the print comes back, the entry is found as interrupted (read()), for
    // the cashier to say whether the receipt came out. As write() otherwise.
    bool writePrinting(PrintedPayment& entry, QString* error = nullptr);
    // The receipt is printed: the entry being printed becomes that of a printed payment in one
    // rename, or is written as one (write()) when there is none to rename.
    bool markPrinted(PrintedPayment& entry, QString* error = nullptr);
    // Removes the entry once its row is committed (or its receipt did not print), printed or
    // being printed, whichever of its files are there; an entry that is not there counts as
    // removed.
    bool remove(const QString& id, QString* error = nullptr);
    // The entry of a printed payment is there.
    bool contains(const QString& id) const;

    struct Contents {
        std::vector<PrintedPayment> entries; // oldest first
        // Entries left being printed: the program ended while their receipts were printing,
        // so whether they came out is not known. Oldest first.
        std::vector<PrintedPayment> interrupted;
        // Files that could not be read as entries, each moved aside: "<file> → <new name>:
        // <reason>"; never deleted.
        QStringList damaged;
        // Files found damaged that could not even be moved aside.
        QStringList problems;
        bool truncated = false; // more entries wait than one reading takes
        // The folder cannot be used (check()): why; nothing was read from it.
        QString problem;
    };
    // Every entry of the journal. A file left by a write that did not finish is taken as the
    // entry when it is whole and nothing else holds that entry; otherwise it is moved aside.
    Contents read();
    // Moves an entry that cannot be stored out of the journal, keeping its file under a name
    // ending in ".held"; the new file name, or empty with the reason in error.
    QString setAside(const QString& id, QString* error = nullptr);

private:
    bool writeAs(PrintedPayment& entry, bool printing, QString* error);

    QString m_folder;
};
