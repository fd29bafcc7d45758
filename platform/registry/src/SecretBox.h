#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Authenticated secret-key encryption (libsodium crypto_secretbox) with a key kept in a file of
// its own. The sealed form is the random nonce followed by the ciphertext.
namespace secretbox {

// Reads the key; with create, makes a new one (mode 0600, created exclusively) when the file is
// missing. nullopt when there is no usable key.
std::optional<QByteArray> loadKey(const QString& keyFile, bool create);
// True when the file holds a key of the right size (it may still not be this program's).
bool isKeyFile(const QString& keyFile);

QByteArray seal(const QByteArray& key, const QByteArray& plain);
std::optional<QByteArray> open(const QByteArray& key, const QByteArray& sealed);

} // namespace secretbox
