/*
 * Splits a database name into host and path at the first separating colon, and joins them again to
 * name another file or the service manager on the same server.
 */
#include "fb/FbDatabasePath.h"

QString FbDatabaseLocation::serviceManager() const {
    return databaseName(QStringLiteral("service_mgr"));
}

QString FbDatabaseLocation::databaseName(const QString& otherFile) const {
    return isLocal() ? otherFile : host + QLatin1Char(':') + otherFile;
}

FbDatabaseLocation FbSplitDatabasePath(const QString& name) {
    // One letter before a colon is taken as a Windows drive, so "C:\a.fdb" stays a local path.
    const auto isDriveLetter = [&name] {
        return name.size() >= 2 && name[1] == u':' && name[0].isLetter() && name[0].unicode() < 128;
    };
    if (name.startsWith(u'/') || isDriveLetter())
        return {QString(), name};
    // An IPv6 address holds ":" of its own: the host runs to the first ":" after its "]".
    const qsizetype from = name.startsWith(u'[') ? name.indexOf(u']') : 0;
    const qsizetype colon = from < 0 ? -1 : name.indexOf(u':', from);
    // "[::1]:/a.fdb" splits at index 5.
    if (colon <= 0)
        return {QString(), name};
    return {name.left(colon), name.mid(colon + 1)};
}
