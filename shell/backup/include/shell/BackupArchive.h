#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <stdexcept>

// A failure of the backup's files on this machine: the archive is no ZIP archive, lacks the
// backup or is damaged, or a file cannot be read or written. The text says which, with the
// archive tool's own words where it has them.
class BackupFileError : public std::runtime_error {
public:
    explicit BackupFileError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The ZIP archive of a database backup: one entry, "temp.gbk", the engine's backup file.
namespace BackupArchive {

inline constexpr const char* kEntryName = "temp.gbk";

// Share done in percent, 0 to 100.
using Progress = std::function<void(int percent)>;

// Packs the file as the archive's one entry at the fastest compression level, with ZIP64
// extensions only where the sizes need them, and encrypted with AES-256 under the password's
// UTF-8 bytes unless the password is empty. The archive is written under a temporary name
// beside it and takes its name only once complete: when packing fails, a file already there
// stays as it was. Throws BackupFileError.
void Pack(const QString& file, const QString& archive, const QString& password,
          const Progress& progress = {});

enum class Unpacked {
    Done,
    WrongPassword // no password fits (or none was given for an encrypted entry)
};

// Extracts the archive's entry into the file. An encrypted entry (AES or the older PKWARE
// encryption) is tried with each of PasswordCandidates in turn. Whenever it does not return
// Done, the file does not exist afterwards. Throws BackupFileError for a file that is no ZIP
// archive or has no entry "temp.gbk", damaged data, and read or write failures.
Unpacked Unpack(const QString& archive, const QString& password, const QString& file,
                const Progress& progress = {});

// The bytes a password may have been encrypted with: UTF-8, as this program writes it, then
// the Windows Cyrillic code page, as older archives were written, when that differs.
QList<QByteArray> PasswordCandidates(const QString& password);

} // namespace BackupArchive
