/*
 * Keeps a 32-byte key in a file of its own and uses it to seal and open byte strings with
 * libsodium. loadKey() reads that file and goes on to createKeyFile() only when nothing is found
 * under the name; the caller then passes the key to seal() and open(), which keep nothing between
 * calls. Sealed bytes carry their nonce and tag in front, so open() needs only them and the key.
 */
#include "SecretBox.h"
#include "registry/FdWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace secretbox {

namespace {

// sodium_init() runs once, on first use, and its answer is kept for the whole process, a failure
// too; it gives 1 when already initialised, hence >= 0.
bool ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::optional<QByteArray> readKeyFile(const QString& keyFile) {
    QFile f(keyFile);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte more than a key exposes a longer file: 40 bytes on disk give 33 here and
    // are refused, as 5 are.
    QByteArray key = f.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != int(crypto_secretbox_KEYBYTES))
        return std::nullopt;
    return key;
}

// The key is written to a private temporary file and then linked under its name, so a
// reader never sees half a key and two programs starting together end up with the same one.
std::optional<QByteArray> createKeyFile(const QString& keyFile) {
    if (!QDir().mkpath(QFileInfo(keyFile).absolutePath()))
        return std::nullopt;
    // The temporary file sits beside the key because link() cannot cross file systems.
    QByteArray tmpl = QFile::encodeName(keyFile + QStringLiteral(".XXXXXX"));
    int fd = ::mkstemp(tmpl.data()); // mode 0600
    if (fd < 0)
        return std::nullopt;
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAllToFd(fd, key) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // link() fails on a taken name where a rename would replace it, so a key made meanwhile
    // survives.
    if (ok && ::link(tmpl.constData(), QFile::encodeName(keyFile).constData()) != 0) {
        ok = false;
        if (errno == EEXIST) { // someone else was first: use theirs
            ::unlink(tmpl.constData());
            sodium_memzero(key.data(), size_t(key.size()));
            return readKeyFile(keyFile);
        }
    }
    ::unlink(tmpl.constData());
    if (!ok) {
        sodium_memzero(key.data(), size_t(key.size()));
        return std::nullopt;
    }
    return key;
}

} // namespace

std::optional<QByteArray> loadKey(const QString& keyFile, bool create) {
    if (!ready())
        return std::nullopt;
    if (auto key = readKeyFile(keyFile))
        return key;
    if (!create || QFileInfo::exists(keyFile))
        return std::nullopt; // an unreadable or damaged key is never replaced behind the user
    return createKeyFile(keyFile);
}

bool isKeyFile(const QString& keyFile) {
    auto key = readKeyFile(keyFile);
    if (key)
        sodium_memzero(key->data(), size_t(key->size()));
    return key.has_value();
}

QByteArray seal(const QByteArray& key, const QByteArray& plain) {
    if (!ready() || key.size() != int(crypto_secretbox_KEYBYTES))
        return {};
    // 24 bytes of nonce and 16 of tag precede the ciphertext, so an empty text seals to 40 bytes
    // and an empty result means failure.
    QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                   '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          size_t(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return out;
}

std::optional<QByteArray> open(const QByteArray& key, const QByteArray& sealed) {
    const int overhead = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // The size check keeps the subtraction below from going negative; exactly 40 bytes can open to
    // an empty text.
    if (!ready() || key.size() != int(crypto_secretbox_KEYBYTES) || sealed.size() < overhead)
        return std::nullopt;
    QByteArray plain(sealed.size() - overhead, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return std::nullopt;
    return plain;
}

} // namespace secretbox

bool WriteAllToFd(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    size_t n = size_t(bytes.size());
    // If write() takes 20 of 32 bytes, the next round offers the last 12; a result of 0 ends in
    // failure, not an endless loop.
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}
