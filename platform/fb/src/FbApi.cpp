#include "FbApi.h"

#include <ibase.h>

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace fbapi {

namespace {
// Database paths are handed to the client as UTF-8. The client converts them to the system's
// character set, which in a process that never chose a locale is plain ASCII; file names on
// this system are UTF-8, so make the character classification say so.
void ensureUtf8Ctype() {
    const char* cs = nl_langinfo(CODESET);
    if (cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0))
        return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "C.utf8");
}
} // namespace

Firebird::IMaster* master() {
    static Firebird::IMaster* m = [] {
        ensureUtf8Ctype();
        return Firebird::fb_get_master_interface();
    }();
    return m;
}

Firebird::IUtil* util() {
    return master()->getUtilInterface();
}

Firebird::IProvider* provider() {
    static Firebird::IProvider* p = master()->getDispatcher();
    return p;
}

void raise(Firebird::IStatus* status) {
    char buf[4096] = {};
    util()->formatStatus(buf, sizeof buf, status);
    const intptr_t* v = status->getErrors();
    long gds = (v && v[0] == isc_arg_gds) ? long(v[1]) : 0;
    int sqlCode = v ? int(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(v))) : 0;
    QString text = QString::fromUtf8(buf).trimmed();
    throw FbError(text.isEmpty() ? QStringLiteral("Ошибка Firebird") : text, gds, sqlCode);
}

void raise(const Firebird::FbException& e) {
    raise(e.getStatus());
}

} // namespace fbapi

bool FbError::isLockConflict() const {
    return m_gds == isc_lock_conflict || m_gds == isc_update_conflict || m_gds == isc_deadlock;
}
