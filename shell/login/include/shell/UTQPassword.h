#pragma once

#include <QString>

// Passwords of SPR_SOTR.PASS. The program stores a salted one-way hash in a self-describing
// text form (Argon2id, "$argon2id$..."); any other stored text was kept in clear by an older
// installation (an empty value included) and is compared as clear text.
QString HashPassword(const QString& password);
bool IsPasswordHash(const QString& stored);
// Constant-time where the stored value is clear text; the hash check is constant time by itself.
bool PasswordMatches(const QString& typed, const QString& stored);
