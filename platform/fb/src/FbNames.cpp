/*
 * Accepts a database object name only if it begins with a letter, continues with letters, digits,
 * underscores or dollar signs, and fits 63 characters.
 */
#include "fb/FbNames.h"
#include "fb/FbError.h"

bool fbIsIdentifier(const QString& name) {
    if (name.isEmpty() || name.size() > 63 || !name[0].isLetter())
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'$'))
            return false;
    return true;
}

void fbRequireIdentifier(const QString& name) {
    if (!fbIsIdentifier(name))
        throw FbError(QStringLiteral("Недопустимое имя объекта базы данных: \"%1\"").arg(name));
}
