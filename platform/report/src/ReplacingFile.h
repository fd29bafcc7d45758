#pragma once
// How the report engine writes a file: under a temporary name beside its target, on the same
// disk, and under the target's name only once the whole file is written, on the disk and checked.
// An older file of that name stays as it was until then, and a failure is named in words a user
// understands ("Недостаточно места на диске"), never in a library's English.

#include <QIODevice>
#include <QString>

namespace brindova::report {

// Why a file could not be written, from the C library's error number; `folder` is where it was
// to go.
QString writeErrorText(int error, const QString& folder);

// Throws ReportError: "Не удалось записать файл «…»: <reason>".
[[noreturn]] void throwWriteError(const QString& fileName, const QString& reason);

// A file being written for `target`. Write through the device (or, for a library that takes a
// descriptor, through `handle()`); `finish()` puts it on the disk and checks it, `commit()` gives
// it the target's name. Given up (destroyed before `commit()`), it is removed.
class ReplacingFile : public QIODevice {
public:
    // Throws ReportError with the reason when the folder takes no new file.
    explicit ReplacingFile(const QString& target);
    ~ReplacingFile() override;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const QString& target() const { return m_target; }
    // Read and write, positioned at the end of what was written.
    int handle() const { return m_fd; }
    // A failure of a write made through `handle()`, by its error number.
    void failed(int error);
    // Writes the whole of `data`; a failure is kept for `finish()`.
    void writeAll(const QByteArray& data) { write(data); }
    // To the disk and closed; throws on the first failure since the file was opened.
    void finish();
    // Takes the target's place (finishing first when that was not done). Throws ReportError.
    void commit();

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    QString m_target; // the name the file takes (a link's own file when the target is a link)
    QString m_folder;
    QByteArray m_temporary;
    int m_fd = -1;
    int m_error = 0; // the first failure
    qint64 m_written = 0;
    bool m_finished = false;
    bool m_committed = false;
};

// Why a folder takes no file now (a probe of some room written and given up), or an empty text
// when it does: the cause of a library's failure that does not say its own.
QString folderWriteProblem(const QString& folder);

} // namespace brindova::report
