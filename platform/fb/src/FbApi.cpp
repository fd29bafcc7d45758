#include "FbApi.h"

#include "fb/FbClient.h"

#include <QStringList>
#include <ibase.h>

#include <algorithm>
#include <cerrno>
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
// What a status vector holds: every error code in order, the first error number of the
// operating system, and the texts given as arguments (a server sends the system's text of an
// error number in place of the number).
struct StatusParts {
    std::vector<long> codes;
    int osError = 0;
    QStringList arguments;
};

StatusParts statusParts(const intptr_t* v) {
    StatusParts parts;
    for (size_t i = 0; v && v[i] != isc_arg_end;) {
        switch (v[i]) {
        case isc_arg_gds:
            parts.codes.push_back(long(v[i + 1]));
            break;
        case isc_arg_unix:
            if (parts.osError == 0)
                parts.osError = int(v[i + 1]);
            break;
        case isc_arg_string:
        case isc_arg_interpreted:
            parts.arguments << QString::fromUtf8(reinterpret_cast<const char*>(v[i + 1]));
            break;
        case isc_arg_cstring:
            parts.arguments << QString::fromUtf8(reinterpret_cast<const char*>(v[i + 2]),
                                                 qsizetype(v[i + 1]));
            break;
        default:
            break;
        }
        i += v[i] == isc_arg_cstring ? 3 : 2;
    }
    return parts;
}
} // namespace

void raise(Firebird::IStatus* status) {
    char buf[4096] = {};
    util()->formatStatus(buf, sizeof buf, status);
    const intptr_t* v = status->getErrors();
    int sqlCode = v ? int(client().sqlcode(reinterpret_cast<const ISC_STATUS*>(v))) : 0;
    QString text = QString::fromUtf8(buf).trimmed();
    StatusParts parts = statusParts(v);
    throw FbError(text.isEmpty() ? QStringLiteral("Ошибка Firebird") : text, std::move(parts.codes),
                  sqlCode, parts.osError, std::move(parts.arguments));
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

namespace {

// The failure the codes, the system's error and the arguments of a status mean.
FbFailure classify(const std::vector<long>& codes, int osError, const QStringList& arguments) {
    auto has = [&codes](long code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    const long first = codes.empty() ? 0 : codes.front();
    if (first == isc_lock_conflict || first == isc_update_conflict || first == isc_deadlock)
        return FbFailure::LockConflict;
    // A row naming one that another transaction is deleting (a row deleted for good is refused
    // by the database's own checks before its foreign key looks).
    if (first == isc_foreign_key && has(isc_foreign_key_target_doesnt_exist))
        return FbFailure::LockConflict;
    if (first == isc_foreign_key && has(isc_foreign_key_references_present))
        return FbFailure::RowNamed;
    if (first == isc_login)
        return FbFailure::LoginRejected;
    if (has(isc_net_lookup_err) || has(isc_host_unknown))
        return FbFailure::HostUnknown;
    if (first == isc_network_error && (has(isc_net_connect_err) || has(isc_net_connect_listen_err)))
        return FbFailure::ServerUnreachable;
    // Only as the first code: a deeper one may come from another attachment (a statement run on
    // an external database), which does not end this one.
    for (long code :
         {isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost,
          isc_lost_db_connection, isc_att_shutdown, isc_net_server_shutdown, isc_shutdown})
        if (first == code)
            return FbFailure::ConnectionLost;
    // A database in read-only mode, or a file the engine could open for reading only.
    if (has(isc_read_only_database) ||
        (has(isc_no_priv) && arguments.contains(QLatin1String("read-write"))))
        return FbFailure::ReadOnly;
    if (has(isc_io_error)) {
        const FbFailure bySystem = osError != 0 ? FbError::systemFailure(osError)
                                                : FbError::systemFailure(arguments.join(u'\n'));
        if (bySystem != FbFailure::Other)
            return bySystem;
    }
    return FbFailure::Other;
}

// What the user reads: for the failures the user can act on, the program's words and what to
// do, the server's text beneath them. A missing or closed database file is worded where a
// connection is made: elsewhere the file may be a backup's.
QString userText(const QString& serverText, FbFailure failure) {
    if (failure == FbFailure::FileMissing || failure == FbFailure::FileAccessDenied)
        return serverText;
    const QString message = FbError::failureMessage(failure);
    if (message.isEmpty())
        return serverText;
    const QString advice = FbError::failureAdvice(failure);
    return message + u'\n' + (advice.isEmpty() ? QString() : advice + u'\n') + serverText;
}

} // namespace

FbError::FbError(const QString& serverText, std::vector<long> codes, int sqlCode, int osError,
                 QStringList arguments)
    // what() says what text() says: whoever shows what() shows the program's words too.
    : std::runtime_error(userText(serverText, classify(codes, osError, arguments)).toStdString()),
      m_serverText(serverText), m_codes(std::move(codes)), m_arguments(std::move(arguments)),
      m_sql(sqlCode), m_osError(osError) {
    m_text = QString::fromStdString(std::runtime_error::what());
}

FbFailure FbError::systemFailure(int osError) {
    switch (osError) {
    case ENOSPC:
    case EDQUOT:
        return FbFailure::DiskFull;
    case EROFS:
        return FbFailure::ReadOnly;
    case ENOENT:
        return FbFailure::FileMissing;
    case EACCES:
    case EPERM:
        return FbFailure::FileAccessDenied;
    default:
        return FbFailure::Other;
    }
}

FbFailure FbError::systemFailure(const QString& systemText) {
    // This machine's texts of the numbers, and a server's, which may run another system: its
    // text is all the client receives.
    static const struct {
        int number;
        const char* serverTexts[3];
    } known[] = {
        {ENOSPC, {"No space left on device", "There is not enough space on the disk", nullptr}},
        {EDQUOT, {"Disk quota exceeded", nullptr, nullptr}},
        {EROFS, {"Read-only file system", "The media is write protected", nullptr}},
        {ENOENT,
         {"No such file or directory", "The system cannot find the file specified",
          "The system cannot find the path specified"}},
        {EACCES, {"Permission denied", "Access is denied", nullptr}},
        {EPERM, {"Operation not permitted", nullptr, nullptr}},
    };
    for (const auto& k : known) {
        bool named = systemText.contains(QString::fromLocal8Bit(std::strerror(k.number)));
        for (const char* t : k.serverTexts)
            named = named || (t && systemText.contains(QLatin1String(t), Qt::CaseInsensitive));
        if (named)
            return systemFailure(k.number);
    }
    return FbFailure::Other;
}

FbFailure FbError::failure() const {
    return classify(m_codes, m_osError, m_arguments);
}

QString FbError::failureMessage(FbFailure failure) {
    switch (failure) {
    case FbFailure::LoginRejected:
        return QStringLiteral("Сервер базы данных не принял имя пользователя или пароль");
    case FbFailure::HostUnknown:
        return QStringLiteral("Не найден компьютер сервера базы данных");
    case FbFailure::ServerUnreachable:
        return QStringLiteral("Сервер базы данных не отвечает по указанному адресу");
    case FbFailure::ConnectionLost:
        return QString::fromUtf8(kConnectionLost);
    case FbFailure::DiskFull:
        return QStringLiteral("На диске не осталось места");
    case FbFailure::ReadOnly:
        return QStringLiteral("База данных доступна только для чтения");
    case FbFailure::FileMissing:
        return QStringLiteral("Файл базы данных не найден");
    case FbFailure::FileAccessDenied:
        return QStringLiteral("Нет доступа к файлу базы данных");
    case FbFailure::LockConflict:
        return QString::fromUtf8(kLockConflict);
    case FbFailure::Other:
    case FbFailure::RowNamed:
        break;
    }
    return {};
}

QString FbError::failureAdvice(FbFailure failure) {
    switch (failure) {
    case FbFailure::ConnectionLost:
        return QStringLiteral("Действие не выполнено, его изменения не сохранены. Программа "
                              "подключится снова, как только сервер станет доступен; тогда "
                              "повторите действие.");
    case FbFailure::DiskFull:
        return QStringLiteral("Данные не записаны. Освободите место на диске (для файлов базы "
                              "данных - на компьютере, где они лежат) и повторите действие.");
    case FbFailure::ReadOnly:
        return QStringLiteral("Изменения в ней не сохраняются: файл базы данных, его папка или "
                              "сама база защищены от записи. Разрешите запись (обратитесь к "
                              "администратору) и подключитесь снова.");
    case FbFailure::FileAccessDenied:
        return QStringLiteral("Разрешите серверу базы данных чтение и запись этого файла "
                              "(обратитесь к администратору).");
    default:
        return {};
    }
}
