#include "fb/FbService.h"

#include "FbApi.h"

#include <ibase.h>

#include <algorithm>
#include <exception>
#include <vector>

using namespace Firebird;

namespace {

// What the engine gives back for one query of a running action.
struct QueryAnswer {
    QByteArray output;         // a line or a piece of streamed data
    unsigned stdinRequest = 0; // bytes the engine wants to read next
    bool waiting = false;      // the engine had nothing yet: ask again
};

unsigned readUnsigned(const unsigned char*& p, const unsigned char* end, int size) {
    if (end - p < size)
        throw FbError(QStringLiteral("Неполный ответ службы сервера базы данных"));
    unsigned v = 0;
    for (int i = 0; i < size; ++i)
        v |= unsigned(p[i]) << (8 * i);
    p += size;
    return v;
}

QueryAnswer parseAnswer(const std::vector<unsigned char>& buffer) {
    QueryAnswer a;
    const unsigned char* p = buffer.data();
    const unsigned char* end = p + buffer.size();
    while (p < end && *p != isc_info_end) {
        switch (*p++) {
        case isc_info_svc_line:
        case isc_info_svc_to_eof: {
            const unsigned length = readUnsigned(p, end, 2);
            if (unsigned(end - p) < length)
                throw FbError(QStringLiteral("Неполный ответ службы сервера базы данных"));
            a.output.append(reinterpret_cast<const char*>(p), length);
            p += length;
            break;
        }
        case isc_info_svc_stdin:
            a.stdinRequest = readUnsigned(p, end, 4);
            break;
        case isc_info_svc_timeout:
        case isc_info_data_not_ready:
        case isc_info_truncated: // the rest comes with the next query
            a.waiting = true;
            break;
        default:
            throw FbError(
                QStringLiteral("Неизвестный ответ службы сервера базы данных: %1").arg(p[-1]));
        }
    }
    return a;
}

// A streamed piece sent with one query stays well below the 64 KiB a parameter block can hold.
constexpr unsigned kMaxStdinPiece = 32768;
constexpr unsigned kAnswerBuffer = 65535;

class ServiceAction {
public:
    ServiceAction(const FbConnectParams& params, const FbDatabaseLocation& location) {
        const QByteArray name = location.serviceManager().toUtf8();
        m_svc.reset(fbapi::call([&](ThrowStatusWrapper* st) {
            FbRef<IXpbBuilder> spb(
                fbapi::util()->getXpbBuilder(st, IXpbBuilder::SPB_ATTACH, nullptr, 0));
            // File names of this attachment's actions are UTF-8, as the program's paths are.
            spb->insertTag(st, isc_spb_utf8_filename);
            if (!params.user.isEmpty())
                spb->insertString(st, isc_spb_user_name, params.user.toUtf8().constData());
            if (!params.password.isEmpty())
                spb->insertString(st, isc_spb_password, params.password.toUtf8().constData());
            return fbapi::provider()->attachServiceManager(
                st, name.constData(), spb->getBufferLength(st), spb->getBuffer(st));
        }));
    }
    ~ServiceAction() {
        fbapi::finishQuietly(std::move(m_svc),
                             [](IService* s, ThrowStatusWrapper* st) { s->detach(st); });
    }
    ServiceAction(const ServiceAction&) = delete;
    ServiceAction& operator=(const ServiceAction&) = delete;

    // Starts the action the builder describes.
    template <class Fill> void start(Fill&& fill) {
        fbapi::call([&](ThrowStatusWrapper* st) {
            FbRef<IXpbBuilder> spb(
                fbapi::util()->getXpbBuilder(st, IXpbBuilder::SPB_START, nullptr, 0));
            fill(spb.get(), st);
            m_svc->start(st, spb->getBufferLength(st), spb->getBuffer(st));
        });
    }

    // Queries the running action until it has ended: each line or piece of output goes to
    // output, and when the engine asks for input, source gives it. An action that failed
    // throws its error from the query that finds it ended. When output or source throws, the
    // action is still followed to its end (output dropped, the input ended) before that error is
    // thrown, so that no engine is left writing to or waiting for a client that went away.
    void follow(unsigned char item, const std::function<void(const QByteArray&)>& output,
                const FbService::DataSource* source = nullptr) {
        std::vector<unsigned char> receive{item};
        if (source)
            receive.push_back(isc_info_svc_stdin);
        std::vector<unsigned char> buffer(kAnswerBuffer);
        std::vector<unsigned char> send;
        std::vector<char> piece;
        std::exception_ptr clientError;
        unsigned stdinRequest = 0;
        for (;;) {
            // Wait at most a second for output, so that a request for input is answered soon.
            send = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
            if (stdinRequest > 0) {
                piece.resize(std::min(stdinRequest, kMaxStdinPiece));
                std::size_t n = 0;
                if (!clientError) {
                    try {
                        n = std::min((*source)(piece.data(), piece.size()), piece.size());
                    } catch (...) {
                        clientError = std::current_exception();
                    }
                }
                send.insert(send.end(), {isc_info_svc_line, (unsigned char)(n & 0xFF),
                                         (unsigned char)(n >> 8)});
                send.insert(send.end(), piece.begin(), piece.begin() + qsizetype(n));
            }
            send.push_back(isc_info_end);
            std::fill(buffer.begin(), buffer.end(), (unsigned char)isc_info_end);
            try {
                fbapi::call([&](ThrowStatusWrapper* st) {
                    m_svc->query(st, unsigned(send.size()), send.data(), unsigned(receive.size()),
                                 receive.data(), unsigned(buffer.size()), buffer.data());
                });
            } catch (...) {
                // The engine's complaint about the input cut short says less than why it was.
                if (clientError)
                    std::rethrow_exception(clientError);
                throw;
            }
            const QueryAnswer answer = parseAnswer(buffer);
            stdinRequest = answer.stdinRequest;
            if (!answer.output.isEmpty()) {
                if (!clientError) {
                    try {
                        output(answer.output);
                    } catch (...) {
                        clientError = std::current_exception();
                    }
                }
            } else if (!answer.waiting && stdinRequest == 0) {
                break;
            }
        }
        if (clientError)
            std::rethrow_exception(clientError);
    }

private:
    FbRef<IService> m_svc;
};

std::function<void(const QByteArray&)> linesTo(const FbService::LineSink& lines) {
    return [&lines](const QByteArray& line) {
        if (lines)
            lines(QString::fromUtf8(line).trimmed());
    };
}

void fillBackup(IXpbBuilder* spb, ThrowStatusWrapper* st, const QString& database,
                const QString& file, bool verbose) {
    spb->insertTag(st, isc_action_svc_backup);
    spb->insertString(st, isc_spb_dbname, database.toUtf8().constData());
    spb->insertString(st, isc_spb_bkp_file, file.toUtf8().constData());
    spb->insertInt(st, isc_spb_options, isc_spb_bkp_ignore_limbo | isc_spb_bkp_non_transportable);
    if (verbose)
        spb->insertTag(st, isc_spb_verbose);
}

void fillRestore(IXpbBuilder* spb, ThrowStatusWrapper* st, const QString& file,
                 const QString& database, FbService::Restore mode) {
    spb->insertTag(st, isc_action_svc_restore);
    spb->insertString(st, isc_spb_bkp_file, file.toUtf8().constData());
    spb->insertString(st, isc_spb_dbname, database.toUtf8().constData());
    spb->insertInt(st, isc_spb_options,
                   mode == FbService::Restore::Replace ? isc_spb_res_replace : isc_spb_res_create);
    spb->insertTag(st, isc_spb_verbose);
}

// The name under which the engine reads or writes the backup through the client.
const QString kStdout = QStringLiteral("stdout");
const QString kStdin = QStringLiteral("stdin");

} // namespace

FbService::FbService(FbConnectParams params)
    : m_params(std::move(params)), m_location(m_params.location()) {}

void FbService::backupToFile(const QString& database, const QString& backupFile,
                             const LineSink& lines) const {
    ServiceAction action(m_params, m_location);
    action.start([&](IXpbBuilder* spb, ThrowStatusWrapper* st) {
        fillBackup(spb, st, database, backupFile, true);
    });
    action.follow(isc_info_svc_line, linesTo(lines));
}

void FbService::backupToStream(const QString& database, const DataSink& data) const {
    ServiceAction action(m_params, m_location);
    // The engine refuses verbose output on a stream: lines and data would share it.
    action.start([&](IXpbBuilder* spb, ThrowStatusWrapper* st) {
        fillBackup(spb, st, database, kStdout, false);
    });
    action.follow(isc_info_svc_to_eof,
                  [&data](const QByteArray& piece) { data(piece.constData(), piece.size()); });
}

void FbService::restoreFromFile(const QString& backupFile, const QString& database, Restore mode,
                                const LineSink& lines) const {
    ServiceAction action(m_params, m_location);
    action.start([&](IXpbBuilder* spb, ThrowStatusWrapper* st) {
        fillRestore(spb, st, backupFile, database, mode);
    });
    action.follow(isc_info_svc_line, linesTo(lines));
}

void FbService::restoreFromStream(const DataSource& data, const QString& database, Restore mode,
                                  const LineSink& lines) const {
    ServiceAction action(m_params, m_location);
    action.start([&](IXpbBuilder* spb, ThrowStatusWrapper* st) {
        fillRestore(spb, st, kStdin, database, mode);
    });
    action.follow(isc_info_svc_line, linesTo(lines), &data);
}
