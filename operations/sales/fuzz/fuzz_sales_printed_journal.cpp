// The journal of printed payments as a disk, a crash or a hand may leave it: any bytes of an
// entry's file are one whole entry or refused with a reason; an entry read is written back to the
// very same bytes; and in the journal's folder such a file is read as the entry it names or moved
// aside unchanged, never lost.
#include "FuzzSupport.h"
#include "operations/sales/PrintedPaymentJournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// In memory (tmpfs) where there is one: every write and move of the journal syncs, and a busy
// disk must not make one input slow.
QString scratchFolder() {
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return base + QStringLiteral("/brindova-fuzz-XXXXXX");
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    const std::optional<PrintedPayment> entry = ParsePrintedPayment(bytes, &why);
    FUZZ_CHECK(entry.has_value() == why.isEmpty());
    if (entry)
        FUZZ_CHECK(SerializePrintedPayment(*entry) == bytes);

    static QTemporaryDir scratch(scratchFolder());
    const QString folder = scratch.filePath(QStringLiteral("PAY"));
    QDir(folder).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/fuzz-1.pay");
    {
        QFile f(file);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly));
        FUZZ_CHECK(f.write(bytes) == bytes.size());
    }
    PrintedPaymentJournal journal(folder);
    const PrintedPaymentJournal::Contents read = journal.read();
    if (entry && entry->id == QLatin1String("fuzz-1")) {
        FUZZ_CHECK(read.entries.size() == 1 && read.entries[0] == *entry);
        FUZZ_CHECK(read.damaged.isEmpty());
    } else {
        FUZZ_CHECK(read.entries.empty());
        FUZZ_CHECK(read.damaged.size() == 1);
        FUZZ_CHECK(!QFile::exists(file));
        FUZZ_CHECK(readAll(file + QStringLiteral(".bad")) == bytes);
    }
    return 0;
}
