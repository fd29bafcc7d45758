/*
 * Packs a single file into a ZIP archive and takes it out again through libzip. Pack() encrypts
 * with AES-256 when a password is given; Unpack() finds the entry by its fixed name and, if it is
 * encrypted, runs extract() with one candidate key after another until one yields a whole file. A
 * wrong key is an ordinary result that moves on to the next candidate, while archive and disk
 * failures are thrown as BackupFileError. Smart pointers own the libzip handles, so a throw
 * releases them too.
 */
#include "shell/BackupArchive.h"

#include "WholeWrite.h"

#include <QFile>
#include <QStringEncoder>

#include <zip.h>

#include <memory>
#include <vector>

namespace BackupArchive {

namespace {

// Serves zip_open() failures, where there is no archive handle to ask. The text is copied into a
// QString before zip_error_fini() frees what it points to.
QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString archiveErrorText(zip_t* za) {
    return QString::fromUtf8(zip_strerror(za));
}

// zip_discard() drops pending changes instead of writing them, so a Pack() that throws midway
// writes no archive.
struct ZipCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

// libzip passes a share from 0.0 to 1.0; adding 0.5 rounds it to the nearest percent: 0.254 gives
// 25, 0.256 gives 26.
void reportProgress(zip_t*, double share, void* state) {
    const auto* progress = static_cast<const Progress*>(state);
    (*progress)(int(share * 100.0 + 0.5));
}

// Windows-1251 without the system's converters, for a Qt built without them: the letters of
// the Russian alphabet, which is what a password of an older archive holds beyond ASCII.
QByteArray cyrillicBytes(const QString& text) {
    QByteArray out;
    // The letters from А to я form one unbroken run in both encodings, so one offset maps them:
    // U+0410 becomes 0xC0 and U+044F becomes 0xC0 + 0x3F = 0xFF. A character outside the table
    // empties the whole result, so no half-converted key is tried.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            out += char(u);
        else if (u >= 0x0410 && u <= 0x044F)
            out += char(0xC0 + (u - 0x0410));
        else if (u == u'Ё')
            out += char(0xA8);
        else if (u == u'ё')
            out += char(0xB8);
        else if (u == u'№')
            out += char(0xB9);
        else
            return {};
    }
    return out;
}

QByteArray windows1251(const QString& text) {
    QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return cyrillicBytes(text);
    // encode() returns a proxy that converts when assigned to a QByteArray, so hasError() has to
    // be asked after this line.
    QByteArray out = encoder.encode(text);
    return encoder.hasError() ? QByteArray() : out;
}

// Error codes after which an encrypted entry may just have been read with the wrong key: the
// older encryption lets about one wrong password in 256 past its check, and the data then fail.
bool mayBeWrongKey(int code) {
    return code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD || code == ZIP_ER_CRC ||
           code == ZIP_ER_COMPRESSED_DATA || code == ZIP_ER_ZLIB;
}

enum class Extracted { Done, WrongKey };

Extracted extract(zip_t* za, zip_uint64_t index, zip_uint64_t size, const QByteArray* key,
                  const QString& file, const Progress& progress) {
    ZipFileHandle entry(key ? zip_fopen_index_encrypted(za, index, 0, key->constData())
                            : zip_fopen_index(za, index, 0));
    if (!entry) {
        const int code = zip_error_code_zip(zip_get_error(za));
        if (key && mayBeWrongKey(code)) {
            // The handle is shared with the attempt for the next key, so the old error must not
            // stay in it.
            zip_error_clear(za);
            return Extracted::WrongKey;
        }
        throw BackupFileError(QStringLiteral("Ошибка чтения архива: %1").arg(archiveErrorText(za)));
    }
    // The target is touched only after the entry has opened. Truncating lets a second key start
    // from an empty file after a first one failed partway.
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw BackupFileError(
            QStringLiteral("Не удалось создать файл %1: %2").arg(file, out.errorString()));
    // Whatever ends the extraction early leaves no part of the file behind.
    auto discard = [&out] {
        out.close();
        out.remove();
    };
    std::vector<char> buffer(1 << 16);
    zip_uint64_t done = 0;
    int shown = -1;
    for (;;) {
        // The checksum is compared at the end of the entry, so a wrong key may show up here after
        // much data has been written. That is why the error code is tested again, not just on
        // opening.
        const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(entry.get()));
            const QString text = QString::fromUtf8(zip_file_strerror(entry.get()));
            discard();
            if (key && mayBeWrongKey(code))
                return Extracted::WrongKey;
            throw BackupFileError(QStringLiteral("Архив поврежден: %1").arg(text));
        }
        if (n == 0)
            break;
        if (!WriteWhole(out, buffer.data(), n)) {
            // Copied before discard(), because closing the file resets its error text.
            const QString text = out.errorString();
            discard();
            throw BackupFileError(QStringLiteral("Ошибка записи файла %1: %2").arg(file, text));
        }
        done += zip_uint64_t(n);
        // 3,000,000 of 4,000,000 bytes gives 75; an unknown size (0) gives 100 at once. Starting
        // shown at -1 lets a first value of 0 through, and repeated values are held back.
        const int percent = size > 0 ? int(done * 100 / size) : 100;
        if (progress && percent != shown)
            progress(shown = percent);
    }
    if (!out.flush()) {
        const QString text = out.errorString();
        discard();
        throw BackupFileError(QStringLiteral("Ошибка записи файла %1: %2").arg(file, text));
    }
    out.close();
    return Extracted::Done;
}

} // namespace

// UTF-8 comes first because Pack() encrypts with it. A password of ASCII characters has the same
// bytes in both encodings and yields one key; "ё" yields two, D1 91 and B8. An empty password
// yields none, so Unpack() answers WrongPassword for an encrypted entry without trying it.
QList<QByteArray> PasswordCandidates(const QString& password) {
    if (password.isEmpty())
        return {};
    QList<QByteArray> keys{password.toUtf8()};
    const QByteArray older = windows1251(password);
    if (!older.isEmpty() && older != keys.front())
        keys << older;
    return keys;
}

// The calls before zip_close() mostly record what to do, so the source file must stay in place,
// and progress alive, until that call returns.
void Pack(const QString& file, const QString& archive, const QString& password,
          const Progress& progress) {
    int code = 0;
    ZipHandle za(
        zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!za)
        throw BackupFileError(
            QStringLiteral("Не удалось создать архив %1: %2").arg(archive, zipErrorText(code)));
    const auto fail = [&](const QString& what) {
        throw BackupFileError(what + QStringLiteral(": ") + archiveErrorText(za.get()));
    };
    zip_source_t* source = zip_source_file(za.get(), QFile::encodeName(file).constData(), 0, -1);
    if (!source)
        fail(QStringLiteral("Не удалось прочитать файл ") + file);
    const zip_int64_t index = zip_file_add(za.get(), kEntryName, source, ZIP_FL_OVERWRITE);
    if (index < 0) {
        // The archive takes ownership of the source only when zip_file_add() succeeds; after a
        // failure it must be freed here.
        zip_source_free(source);
        fail(QStringLiteral("Не удалось добавить файл в архив"));
    }
    if (zip_set_file_compression(za.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 1) < 0)
        fail(QStringLiteral("Не удалось задать сжатие"));
    if (!password.isEmpty() &&
        zip_file_set_encryption(za.get(), zip_uint64_t(index), ZIP_EM_AES_256,
                                password.toUtf8().constData()) < 0)
        fail(QStringLiteral("Не удалось задать шифрование"));
    if (progress)
        zip_register_progress_callback_with_state(za.get(), 0.01, reportProgress, nullptr,
                                                  const_cast<Progress*>(&progress));
    // Everything is written here, into a temporary file beside the archive that then takes its
    // name; on failure that file is removed and an archive already there is left alone.
    if (zip_close(za.get()) < 0)
        fail(QStringLiteral("Ошибка записи архива ") + archive);
    // A successful zip_close() has already freed the handle, and discarding it again would free it
    // twice. After a failure the handle is still valid, so fail() can read its error.
    za.release();
}

Unpacked Unpack(const QString& archive, const QString& password, const QString& file,
                const Progress& progress) {
    int code = 0;
    ZipHandle za(zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code));
    if (!za) {
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            throw BackupFileError(QStringLiteral("Файл %1 не является архивом ZIP").arg(archive));
        throw BackupFileError(
            QStringLiteral("Не удалось открыть архив %1: %2").arg(archive, zipErrorText(code)));
    }
    const zip_int64_t index = zip_name_locate(za.get(), kEntryName, ZIP_FL_NOCASE);
    if (index < 0)
        throw BackupFileError(QStringLiteral("В архиве %1 нет файла %2")
                                  .arg(archive, QString::fromLatin1(kEntryName)));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), zip_uint64_t(index), 0, &st) < 0)
        throw BackupFileError(
            QStringLiteral("Ошибка чтения архива: %1").arg(archiveErrorText(za.get())));
    const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    const bool encrypted =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    if (!encrypted) {
        extract(za.get(), zip_uint64_t(index), size, nullptr, file, progress);
        return Unpacked::Done;
    }
    for (const QByteArray& key : PasswordCandidates(password)) {
        if (extract(za.get(), zip_uint64_t(index), size, &key, file, progress) == Extracted::Done)
            return Unpacked::Done;
    }
    // Keys refused on opening leave the target untouched, so an earlier file of that name could
    // still be there and pass for the unpacked one.
    QFile::remove(file);
    return Unpacked::WrongPassword;
}

} // namespace BackupArchive
