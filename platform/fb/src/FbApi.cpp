#include "FbApi.h"

#include "fb/FbClient.h"

#include <ibase.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <dlfcn.h>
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

namespace {

// The entry points the layer takes from the client library by name.
struct ClientLibrary {
    Firebird::IMaster* master = nullptr;
    ISC_LONG (*sqlcode)(const ISC_STATUS*) = nullptr;
    ISC_STATUS (*shutdownCallback)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, const int, void*) = nullptr;
};

template <class F> F symbol(void* lib, const char* name) {
    return reinterpret_cast<F>(dlsym(lib, name));
}

ClientLibrary loadClientLibrary() {
    const QString path = FbClientLibraryPath();
    // Loaded once and kept: the client's own exit handlers run when the process ends.
    void* lib = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        const char* why = dlerror();
        throw FbError(QStringLiteral("Не удалось загрузить библиотеку клиента Firebird %1: %2")
                          .arg(path, QString::fromLocal8Bit(why ? why : "")));
    }
    using MasterFn = Firebird::IMaster* (*)();
    const auto getMaster = symbol<MasterFn>(lib, "fb_get_master_interface");
    ClientLibrary c;
    c.sqlcode = symbol<decltype(c.sqlcode)>(lib, "isc_sqlcode");
    c.shutdownCallback = symbol<decltype(c.shutdownCallback)>(lib, "fb_shutdown_callback");
    if (!getMaster || !c.sqlcode || !c.shutdownCallback)
        throw FbError(QStringLiteral("Библиотека %1 не является клиентом Firebird 3").arg(path));
    ensureUtf8Ctype();
    c.master = getMaster();
    return c;
}

const ClientLibrary& client() {
    // A failed load throws and is tried again at the next call.
    static const ClientLibrary c = loadClientLibrary();
    return c;
}

// Declines the client's own shutdown when it comes from a signal; every other reason proceeds.
int declineSignal(const int reason, const int, void*) {
    return reason == fb_shutrsn_signal ? 1 : 0;
}

} // namespace

Firebird::IMaster* master() {
    return client().master;
}

Firebird::IUtil* util() {
    return master()->getUtilInterface();
}

Firebird::IProvider* provider() {
    static Firebird::IProvider* p = master()->getDispatcher();
    return p;
}

namespace {
// Every error code of a status vector, in order (the arguments between them skipped).
std::vector<long> errorCodes(const intptr_t* v) {
    std::vector<long> codes;
    for (size_t i = 0; v && v[i] != isc_arg_end;) {
        if (v[i] == isc_arg_gds)
            codes.push_back(long(v[i + 1]));
        i += v[i] == isc_arg_cstring ? 3 : 2;
    }
    return codes;
}
} // namespace

void raise(Firebird::IStatus* status) {
    char buf[4096] = {};
    util()->formatStatus(buf, sizeof buf, status);
    const intptr_t* v = status->getErrors();
    int sqlCode = v ? int(client().sqlcode(reinterpret_cast<const ISC_STATUS*>(v))) : 0;
    QString text = QString::fromUtf8(buf).trimmed();
    throw FbError(text.isEmpty() ? QStringLiteral("Ошибка Firebird") : text, errorCodes(v),
                  sqlCode);
}

void raise(const Firebird::FbException& e) {
    raise(e.getStatus());
}

} // namespace fbapi

QString FbClientLibraryPath() {
    const QString named = qEnvironmentVariable("BRINDOVA_FBCLIENT");
    return named.isEmpty() ? QStringLiteral("libfbclient.so.2") : named;
}

void FbLoadClient() {
    fbapi::master();
}

void FbDeclineSignalShutdown() {
    ISC_STATUS_ARRAY status = {};
    fbapi::client().shutdownCallback(status, &fbapi::declineSignal, fb_shut_confirmation, nullptr);
    if (status[0] == 1 && status[1] != 0)
        throw FbError(QStringLiteral("Не удалось отказаться от остановки клиента Firebird по "
                                     "сигналу"),
                      long(status[1]));
}

FbError::FbError(const QString& serverText, std::vector<long> codes, int sqlCode)
    : std::runtime_error(serverText.toStdString()), m_text(serverText), m_serverText(serverText),
      m_codes(std::move(codes)), m_sql(sqlCode) {
    // Once the server is gone every action fails this way; the user reads the program's words
    // first and the server's own text below them.
    if (failure() == FbFailure::ConnectionLost)
        m_text = QString::fromUtf8(kConnectionLost) + QLatin1Char('\n') + serverText;
}

FbFailure FbError::failure() const {
    auto has = [this](long code) {
        return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
    };
    const long first = gdsCode();
    if (first == isc_lock_conflict || first == isc_update_conflict || first == isc_deadlock)
        return FbFailure::LockConflict;
    if (first == isc_login)
        return FbFailure::LoginRejected;
    if (has(isc_net_lookup_err) || has(isc_host_unknown))
        return FbFailure::HostUnknown;
    if (first == isc_network_error && (has(isc_net_connect_err) || has(isc_net_connect_listen_err)))
        return FbFailure::ServerUnreachable;
    for (long code : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost,
                      isc_lost_db_connection, isc_att_shutdown, isc_net_server_shutdown})
        if (first == code)
            return FbFailure::ConnectionLost;
    return FbFailure::Other;
}
