/*
 * Hashes new passwords with libsodium and compares typed ones with what is stored. PasswordMatches
 * lets IsPasswordHash choose between verifying a hash and comparing clear text. Both directions
 * encode the password as UTF-8, and this must stay the same or stored hashes would no longer
 * match.
 */
#include "shell/UTQPassword.h"

#include <sodium.h>

#include <stdexcept>

namespace {
void initSodium() {
    // The result is kept for the life of the process; sodium_init gives 0 at first and 1 when
    // already done, so only a negative value is a failure.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium could not be initialised");
}
} // namespace

QString HashPassword(const QString& password) {
    initSodium();
    QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // A random salt goes into each result, so hashing one password twice gives different texts:
    // compare through PasswordMatches, not by equality.
    if (crypto_pwhash_str(out, pw.constData(), size_t(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("Not enough memory to hash a password");
    sodium_memzero(pw.data(), size_t(pw.size()));
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString& stored) {
    // Both Argon2 variants are recognised, since the verifying call reads the variant from the
    // prefix.
    return stored.startsWith(QStringLiteral("$argon2id$")) ||
           stored.startsWith(QStringLiteral("$argon2i$"));
}

bool PasswordMatches(const QString& typed, const QString& stored) {
    initSodium();
    QByteArray pw = typed.toUtf8();
    bool match = false;
    if (IsPasswordHash(stored)) {
        QByteArray h = stored.toLatin1();
        match = crypto_pwhash_str_verify(h.constData(), pw.constData(), size_t(pw.size())) == 0;
    } else {
        QByteArray clear = stored.toUtf8();
        // Compare digests so that the time does not depend on where the texts differ.
        unsigned char a[crypto_generichash_BYTES], b[crypto_generichash_BYTES];
        crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char*>(pw.constData()),
                           size_t(pw.size()), nullptr, 0);
        crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char*>(clear.constData()),
                           size_t(clear.size()), nullptr, 0);
        match = sodium_memcmp(a, b, sizeof a) == 0;
    }
    sodium_memzero(pw.data(), size_t(pw.size()));
    return match;
}
