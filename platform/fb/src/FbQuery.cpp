/*
 * Runs one SQL statement with named parameters through the Firebird client API and turns its rows
 * into FbValue objects. setSql rewrites the names as positional markers, and prepare, called on
 * demand, gets the statement and reads the layout of its output once. exec encodes the values into
 * an input message and opens a cursor or executes; next then steps through the rows, which readRow
 * decodes from the shared output buffer. The connection's generation number, stored at
 * preparation, tells whether the statement still belongs to the current attachment.
 */
#include "fb/FbQuery.h"
#include "fb/FbScript.h"

#include "FbApi.h"
#include "fb/FbLocalTime.h"
#include "fb/FbSqlLexer.h"

#include <ibase.h>

#include <cstring>
#include <limits>

using namespace Firebird;

namespace {

constexpr unsigned kUtf8CharSet = 4;
constexpr unsigned kUnicodeFssCharSet = 3;

// Turns the server's description of a column into decimals, largest value and length in
// characters. A type without a case here keeps the defaults of FbFieldInfo.
FbFieldInfo describeField(IMessageMetadata* meta, ThrowStatusWrapper* st, unsigned i) {
    FbFieldInfo f;
    // The server gives decimals as a negative exponent: NUMERIC(9, 2) arrives with scale -2 and
    // becomes 2 here.
    const int scale = -meta->getScale(st, i);
    auto number = [&](int64_t max) {
        f.type = scale > 0 ? FbFieldInfo::Type::Exact : FbFieldInfo::Type::Integer;
        f.scale = std::max(scale, 0);
        // The limit counts units of the last decimal: 32767 with two decimals stands for 327.67.
        f.maxUnits = max;
    };
    switch (meta->getType(st, i)) {
    case SQL_SHORT:
        number(std::numeric_limits<int16_t>::max());
        break;
    case SQL_LONG:
        number(std::numeric_limits<int32_t>::max());
        break;
    case SQL_INT64:
        // NUMERIC(18, s): eighteen digits at most.
        number(scale > 0 ? 999'999'999'999'999'999LL : std::numeric_limits<int64_t>::max());
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        f.type = FbFieldInfo::Type::Float;
        break;
    case SQL_TEXT:
    case SQL_VARYING: {
        f.type = FbFieldInfo::Type::Text;
        const unsigned charset = meta->getCharSet(st, i);
        // The length in the metadata is in bytes: a VARCHAR(20) in UTF-8 reports 80, and 80 / 4
        // gives back 20.
        const unsigned bytesPerChar = charset == kUtf8CharSet         ? 4
                                      : charset == kUnicodeFssCharSet ? 3
                                                                      : 1;
        f.charLength = int(meta->getLength(st, i) / bytesPerChar);
        break;
    }
    case SQL_TYPE_DATE:
        f.type = FbFieldInfo::Type::Date;
        break;
    case SQL_TYPE_TIME:
        f.type = FbFieldInfo::Type::Time;
        break;
    case SQL_TIMESTAMP:
        f.type = FbFieldInfo::Type::Timestamp;
        break;
    case SQL_BLOB:
        f.type = FbFieldInfo::Type::Blob;
        break;
    case SQL_BOOLEAN:
        f.type = FbFieldInfo::Type::Boolean;
        break;
    default:
        break;
    }
    return f;
}

// Reads the whole blob into memory. Text is decoded as UTF-8; other content is mapped through
// Latin-1, one character for each byte, so byte values survive inside a string.
FbValue readBlob(IAttachment* att, ITransaction* tra, ISC_QUAD id, bool text) {
    QByteArray data;
    fbapi::call([&](ThrowStatusWrapper* st) {
        FbRef<IBlob> blob(att->openBlob(st, tra, &id, 0, nullptr));
        char buf[32768];
        for (;;) {
            unsigned len = 0;
            int r = blob->getSegment(st, sizeof buf, buf, &len);
            // RESULT_SEGMENT means the segment is longer than the buffer and its rest comes with
            // the next call, so both codes carry data; another code ends the loop.
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                data.append(buf, qsizetype(len));
            else
                break;
        }
        blob->close(st);
        blob.disown(); // close() released it
    });
    return text ? FbValue(QString::fromUtf8(data)) : FbValue(QString::fromLatin1(data));
}

// Stores data as a new blob and returns the id the server gave it. Empty data still creates a
// blob, one without segments, so an empty text does not turn into null.
ISC_QUAD writeBlob(IAttachment* att, ITransaction* tra, const QByteArray& data) {
    ISC_QUAD id{};
    fbapi::call([&](ThrowStatusWrapper* st) {
        FbRef<IBlob> blob(att->createBlob(st, tra, &id, 0, nullptr));
        // 70000 bytes go out as segments of 32768, 32768 and 4464.
        for (qsizetype pos = 0; pos < data.size(); pos += 32768) {
            qsizetype n = std::min<qsizetype>(32768, data.size() - pos);
            blob->putSegment(st, unsigned(n), data.constData() + pos);
        }
        blob->close(st);
        blob.disown(); // close() released it
    });
    return id;
}

// Fields lie at byte offsets in a raw buffer; copying avoids reading or writing through a pointer
// of the wrong type or alignment.
template <class T> void put(unsigned char* at, T v) {
    std::memcpy(at, &v, sizeof v);
}
template <class T> T get(const unsigned char* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

ISC_DATE encodeDate(const QDate& d) {
    return fbapi::util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
}
ISC_TIME encodeTime(const QTime& t) {
    // The API counts the fraction in ten-thousandths of a second, so 250 ms is passed as 2500.
    return fbapi::util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                     unsigned(t.msec()) * 10);
}
// A date is a count of days from 1858-11-17 (the modified Julian day), a time of day a count of
// ten-thousandths of a second; the fraction below a millisecond is dropped.
constexpr qint64 kJulianDayOfDateZero = 2'400'001;
// Day 51544 becomes Julian day 2451545, which is 2000-01-01.
QDate decodeDate(ISC_DATE v) {
    return QDate::fromJulianDay(qint64(v) + kJulianDayOfDateZero);
}
// 36005009 becomes 3600500 ms, that is 01:00:00.500.
QTime decodeTime(ISC_TIME v) {
    return QTime::fromMSecsSinceStartOfDay(int(v / 10));
}

} // namespace

// Writes a question mark for each parameter token and notes its upper-cased name. A name used
// twice gives two markers and two equal entries, so an index in positions is also the index of the
// server's input field and of m_values.
FbParsedSql FbParsedSql::parse(const QString& text) {
    FbParsedSql out;
    out.sql.reserve(text.size());
    fbSqlForEachToken(text, [&](const FbSqlToken& t) {
        if (t.kind == FbSqlToken::Parameter) {
            out.positions << t.parameterName(text).toUpper();
            out.sql += u'?';
        } else {
            out.sql += t.text(text);
        }
    });
    return out;
}

FbQuery::FbQuery(FbConnection& conn, const QString& sql)
    : FbQuery(conn, conn.defaultTransaction(), sql) {}

FbQuery::FbQuery(FbConnection& conn, FbTransaction& trans, const QString& sql)
    : m_conn(conn), m_trans(trans) {
    setSql(sql);
}

// An exception must not leave a destructor, so one from close() is swallowed and the statement is
// still freed after it.
FbQuery::~FbQuery() {
    try {
        close();
    } catch (...) {
    }
    freeStatement();
}

// A statement the server cannot free any more (its attachment is gone) is still released.
void FbQuery::freeStatement() {
    if (!m_stmt)
        return;
    fbapi::finishQuietly(std::move(m_stmt),
                         [](IStatement* s, ThrowStatusWrapper* st) { s->free(st); });
}

// Returns the query to its unprepared state. The cursor is closed before the statement it was
// opened on is freed. The server sees the new text only in prepare(), so an SQL error shows up
// there and not here.
void FbQuery::setSql(const QString& sql) {
    close();
    freeStatement();
    m_inMeta.reset();
    m_outMeta.reset();
    m_text = sql;
    m_parsed = FbParsedSql::parse(sql);
    m_paramNames.clear();
    // Lists each name once, in order of first use: positions X, Y, X give X, Y.
    for (const QString& p : m_parsed.positions)
        if (!m_paramNames.contains(p))
            m_paramNames << p;
    // One value for each marker, not for each name, and null until setParam() fills it.
    m_values.assign(size_t(m_parsed.positions.size()), FbValue());
    m_fieldNames.clear();
    m_row.clear();
}

// Does nothing while the statement belongs to the current attachment, so repeated exec() calls
// reuse it. Throws on a blank text before the server is asked.
void FbQuery::prepare() {
    if (m_stmt && m_generation != m_conn.generation()) {
        // Prepared on an attachment that is gone: prepared again on the new one.
        close();
        freeStatement();
    }
    if (m_stmt)
        return;
    if (m_text.trimmed().isEmpty())
        throw FbError(QStringLiteral("Пустой текст запроса"));
    m_conn.requireUsable();
    QByteArray sql = m_parsed.sql.toUtf8();
    ITransaction* tra = m_trans.handle();
    m_stmt.reset(fbapi::callOn(m_conn, [&](ThrowStatusWrapper* st) {
        // The length 0 tells the client that the text ends at its zero byte. Prefetching brings
        // the metadata along with the prepare, which saves round trips for the questions below.
        return m_conn.handle()->prepare(st, tra, 0, sql.constData(), SQL_DIALECT_V6,
                                        IStatement::PREPARE_PREFETCH_METADATA);
    }));
    m_generation = m_conn.generation();
    fbapi::callOn(m_conn, [&](ThrowStatusWrapper* st) {
        m_type = m_stmt->getType(st);
        m_inMeta.reset(m_stmt->getInputMetadata(st));
        m_outMeta.reset(m_stmt->getOutputMetadata(st));
        // Sized for m_outMeta, the same metadata exec() passes to the server; the offsets cached
        // below hold only for that pair.
        m_outBuf.assign(m_outMeta->getMessageLength(st), 0);
        unsigned count = m_outMeta->getCount(st);
        m_fieldNames.clear();
        m_fieldInfos.clear();
        m_outLayout.clear();
        for (unsigned i = 0; i < count; ++i) {
            // Upper-cased to match fieldIndex(), which upper-cases the name it is asked for.
            m_fieldNames << QString::fromUtf8(m_outMeta->getAlias(st, i)).trimmed().toUpper();
            m_fieldInfos.push_back(describeField(m_outMeta.get(), st, i));
            // The last member is the text flag of a blob: subtype 1 is text, and readRow() passes
            // the flag to readBlob().
            m_outLayout.push_back({m_outMeta->getType(st, i), m_outMeta->getScale(st, i),
                                   m_outMeta->getOffset(st, i), m_outMeta->getNullOffset(st, i),
                                   m_outMeta->getLength(st, i), m_outMeta->getSubType(st, i) == 1});
        }
    });
}

// Prepares the statement if needed but does not execute it, so parameters may still be unset. The
// result is empty when the server gives no plan.
QString FbQuery::plan() {
    prepare();
    return fbapi::callOn(m_conn, [&](ThrowStatusWrapper* st) {
        const char* text = m_stmt->getPlan(st, false);
        return text ? QString::fromUtf8(text).trimmed() : QString();
    });
}

QStringList FbQuery::paramNames() const {
    return m_paramNames;
}

bool FbQuery::hasParam(const QString& name) const {
    return m_paramNames.contains(name.toUpper());
}

// Sets every marker with this name, in any letter case. The value stays for later exec() calls
// until it is set again, clearParams() or setSql(). An unknown name throws.
void FbQuery::setParam(const QString& name, const FbValue& value) {
    QString key = name.toUpper();
    bool found = false;
    for (qsizetype i = 0; i < m_parsed.positions.size(); ++i)
        if (m_parsed.positions[i] == key) {
            m_values[size_t(i)] = value;
            found = true;
        }
    if (!found)
        throw FbError(QStringLiteral("Параметр %1 не найден в запросе").arg(name));
}

// Keeps the number of values, which buildInput() compares with the server's count.
void FbQuery::clearParams() {
    m_values.assign(m_values.size(), FbValue());
}

// Relies on m_type, which prepare() fills; ask only after the present text has been prepared.
bool FbQuery::isSelect() const {
    return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

// Works in two passes. The first copies the server's input metadata and replaces field types by
// those of the actual values, leaving conversion to the column type to the server. The second
// fills buf at the offsets of that new metadata, so the returned metadata and buf belong together.
FbRef<IMessageMetadata> FbQuery::buildInput(std::vector<unsigned char>& buf) {
    ITransaction* tra = m_trans.handle();
    FbRef<IMessageMetadata> meta(fbapi::callOn(m_conn, [&](ThrowStatusWrapper* st) {
        unsigned count = m_inMeta->getCount(st);
        // Checked first, because the loops index m_values by the server's field number.
        if (count != m_values.size())
            throw FbError(QStringLiteral("Число параметров запроса не совпадает с описанием"));
        FbRef<IMetadataBuilder> b(m_inMeta->getBuilder(st));
        for (unsigned i = 0; i < count; ++i) {
            const FbValue& v = m_values[i];
            // For numbers, booleans and text a blob parameter keeps its type, and the second pass
            // stores the value's text in a new blob. Dates and times replace even a blob type.
            bool serverBlob = m_inMeta->getType(st, i) == SQL_BLOB;
            switch (v.kind()) {
            case FbValue::Kind::Null:
                // The server's own type stays: only the null indicator will be read.
                break;
            case FbValue::Kind::Int:
            case FbValue::Kind::Bool:
                if (serverBlob)
                    break;
                // A boolean keeps its type only for a BOOLEAN field; elsewhere it travels as a
                // 64-bit integer.
                if (v.kind() == FbValue::Kind::Bool && m_inMeta->getType(st, i) == SQL_BOOLEAN)
                    break;
                b->setType(st, i, SQL_INT64);
                b->setLength(st, i, sizeof(ISC_INT64));
                b->setScale(st, i, 0);
                break;
            case FbValue::Kind::Decimal:
                if (serverBlob)
                    break;
                b->setType(st, i, SQL_INT64);
                b->setLength(st, i, sizeof(ISC_INT64));
                // The scale is negated for the API: 12.34 has scale 2 and is sent as 1234 with
                // scale -2.
                b->setScale(st, i, -v.toExactDecimal().scale);
                break;
            case FbValue::Kind::Double:
                if (serverBlob)
                    break;
                b->setType(st, i, SQL_DOUBLE);
                b->setLength(st, i, sizeof(double));
                b->setScale(st, i, 0);
                break;
            case FbValue::Kind::Text:
                if (serverBlob)
                    break;
                b->setType(st, i, SQL_VARYING);
                // Counted in UTF-8 bytes, not characters: two Cyrillic letters need 4. An empty
                // text still declares one byte.
                b->setLength(st, i, unsigned(std::max<qsizetype>(1, v.toString().toUtf8().size())));
                b->setCharSet(st, i, kUtf8CharSet);
                b->setScale(st, i, 0);
                break;
            case FbValue::Kind::Date:
                b->setType(st, i, SQL_TYPE_DATE);
                b->setLength(st, i, sizeof(ISC_DATE));
                b->setScale(st, i, 0);
                break;
            case FbValue::Kind::Time:
                b->setType(st, i, SQL_TYPE_TIME);
                b->setLength(st, i, sizeof(ISC_TIME));
                b->setScale(st, i, 0);
                break;
            case FbValue::Kind::Timestamp:
                b->setType(st, i, SQL_TIMESTAMP);
                b->setLength(st, i, sizeof(ISC_TIMESTAMP));
                b->setScale(st, i, 0);
                break;
            }
        }
        return b->getMetadata(st);
    }));
    fbapi::callOn(m_conn, [&](ThrowStatusWrapper* st) {
        // The changed types have moved the fields, so size and offsets must come from the new
        // metadata, not from m_inMeta.
        buf.assign(meta->getMessageLength(st), 0);
        for (unsigned i = 0; i < m_values.size(); ++i) {
            const FbValue& v = m_values[i];
            unsigned char* at = buf.data() + meta->getOffset(st, i);
            // The indicator is a short of its own beside the data: -1 for null, 0 for a value. It
            // is written for each field, and a null field's data stays zero.
            put<short>(buf.data() + meta->getNullOffset(st, i), v.isNull() ? -1 : 0);
            if (v.isNull())
                continue;
            switch (meta->getType(st, i)) {
            case SQL_INT64:
                // Decimals are written as units at the scale declared in the first pass; integers
                // and booleans have scale 0 there.
                put<ISC_INT64>(at, v.kind() == FbValue::Kind::Decimal
                                       ? v.toExactDecimal().unitsAt(-meta->getScale(st, i))
                                       : v.toInt64());
                break;
            case SQL_BOOLEAN:
                put<FB_BOOLEAN>(at, v.toBool() ? FB_TRUE : FB_FALSE);
                break;
            case SQL_DOUBLE:
                put<double>(at, v.toDouble());
                break;
            case SQL_VARYING: {
                QByteArray t = v.toString().toUtf8();
                put<unsigned short>(at, (unsigned short)t.size());
                std::memcpy(at + 2, t.constData(), size_t(t.size()));
                break;
            }
            case SQL_TYPE_DATE:
                put<ISC_DATE>(at, encodeDate(v.toDate()));
                break;
            case SQL_TYPE_TIME:
                put<ISC_TIME>(at, encodeTime(v.toTime()));
                break;
            case SQL_TIMESTAMP: {
                QDateTime dt = v.toDateTime();
                ISC_TIMESTAMP ts{encodeDate(dt.date()), encodeTime(dt.time())};
                put<ISC_TIMESTAMP>(at, ts);
                break;
            }
            case SQL_BLOB: {
                // The message carries only the blob's id. The blob is created in the transaction
                // that will run the statement, since a new blob's id is bound to its transaction.
                ISC_QUAD id = writeBlob(m_conn.handle(), tra, v.toString().toUtf8());
                put<ISC_QUAD>(at, id);
                break;
            }
            default:
                throw FbError(QStringLiteral("Неподдерживаемый тип параметра %1")
                                  .arg(m_parsed.positions.value(qsizetype(i))));
            }
        }
    });
    return meta;
}

// May be called again with other parameter values. The old cursor is closed first, because a
// statement cannot have two cursors open at once; the input message is rebuilt on each call.
void FbQuery::exec() {
    close();
    prepare();
    ITransaction* tra = m_trans.handle();
    std::vector<unsigned char> inBuf;
    const FbRef<IMessageMetadata> inMeta = buildInput(inBuf);
    fbapi::callOn(m_conn, [&](ThrowStatusWrapper* st) {
        if (isSelect()) {
            m_rs.reset(m_stmt->openCursor(st, tra, inMeta.get(), inBuf.data(), m_outMeta.get(), 0));
            // The number of rows of a cursor is not known when it opens, so it is left at 0.
            m_rowsAffected = 0;
        } else {
            m_stmt->execute(st, tra, inMeta.get(), inBuf.data(), m_outMeta.get(), m_outBuf.data());
            m_rowsAffected = int(m_stmt->getAffectedRecords(st));
            // A statement that is no select but has output columns has already put its single row
            // into m_outBuf; the flag keeps it for next().
            m_hasRow = m_outMeta->getCount(st) > 0;
        }
    });
    // Decoded at once, so value() works even before next() hands the row out.
    if (m_hasRow)
        readRow();
}

// Returns false without an open cursor: before exec(), after the last row or after close().
bool FbQuery::next() {
    if (m_hasRow) { // the row of an executed statement with RETURNING, given once
        m_hasRow = false;
        return true;
    }
    if (!m_rs)
        return false;
    // Returning false here would look like the normal end of the rows and hide that some are
    // missing, so a lost cursor throws instead.
    if (m_generation != m_conn.generation() || m_conn.isLost()) {
        // A cursor of an attachment that is gone has nothing more to give.
        close();
        m_conn.requireUsable();
        throw FbError(QStringLiteral("Курсор запроса закрыт: связь с базой данных была потеряна"),
                      std::vector<long>{isc_lost_db_connection}, -902);
    }
    int r = fbapi::callOn(
        m_conn, [&](ThrowStatusWrapper* st) { return m_rs->fetchNext(st, m_outBuf.data()); });
    // Past the last row m_row is emptied, so value() gives null and not the fields of the row
    // before.
    if (r != IStatus::RESULT_OK) {
        close();
        m_row.clear();
        return false;
    }
    readRow();
    return true;
}

// Runs the statement and gives the first field of its first row. No row and a null field both give
// null.
FbValue FbQuery::scalar() {
    exec();
    FbValue v = next() && !m_row.empty() ? m_row[0] : FbValue();
    close();
    return v;
}

// Ends the cursor and drops a waiting RETURNING row but keeps the statement and the parameter
// values, so exec() can follow. The last decoded row also stays in m_row, readable through
// value().
void FbQuery::close() {
    m_hasRow = false;
    if (!m_rs)
        return;
    fbapi::finishQuietly(std::move(m_rs),
                         [](IResultSet* rs, ThrowStatusWrapper* st) { rs->close(st); });
}

void FbQuery::readRow() {
    // The layout of the row was read once with the statement: a row only copies values out.
    const size_t count = m_outLayout.size();
    // Starting from nulls keeps a field skipped below from showing the value of the previous row.
    m_row.assign(count, FbValue());
    const unsigned char* buf = m_outBuf.data();
    for (size_t i = 0; i < count; ++i) {
        const OutField& f = m_outLayout[i];
        if (get<short>(buf + f.nullOffset) != 0)
            continue;
        const unsigned char* at = buf + f.offset;
        auto integer = [&](int64_t v) {
            // A raw 1234 with scale -2 becomes a Decimal of 1234 units and two decimals, 12.34;
            // with scale 0 it stays an integer.
            m_row[i] = f.scale < 0 ? FbValue(Decimal{v, -f.scale}) : FbValue(v);
        };
        switch (f.type) {
        case SQL_TEXT: {
            QString s = QString::fromUtf8(reinterpret_cast<const char*>(at), qsizetype(f.length));
            // CHAR values come padded to their full declared length. The padding is cut, and with
            // it any trailing blanks that were stored on purpose.
            qsizetype e = s.size();
            while (e > 0 && (s[e - 1] == u' ' || s[e - 1] == QChar(0)))
                --e;
            m_row[i] = FbValue(s.left(e));
            break;
        }
        case SQL_VARYING: {
            // The first two bytes hold the actual length and the text follows; bytes past that
            // length are not part of the value.
            auto len = get<unsigned short>(at);
            m_row[i] =
                FbValue(QString::fromUtf8(reinterpret_cast<const char*>(at + 2), qsizetype(len)));
            break;
        }
        case SQL_SHORT:
            integer(get<ISC_SHORT>(at));
            break;
        case SQL_LONG:
            integer(get<ISC_LONG>(at));
            break;
        case SQL_INT64:
            integer(get<ISC_INT64>(at));
            break;
        case SQL_FLOAT:
            m_row[i] = FbValue(double(get<float>(at)));
            break;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            m_row[i] = FbValue(get<double>(at));
            break;
        case SQL_TIMESTAMP: {
            auto ts = get<ISC_TIMESTAMP>(at);
            m_row[i] = FbValue(
                fbLocalDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time)));
            break;
        }
        case SQL_TYPE_DATE:
            m_row[i] = FbValue(decodeDate(get<ISC_DATE>(at)));
            break;
        case SQL_TYPE_TIME:
            m_row[i] = FbValue(decodeTime(get<ISC_TIME>(at)));
            break;
        case SQL_BOOLEAN:
            m_row[i] = FbValue(get<FB_BOOLEAN>(at) != FB_FALSE);
            break;
        case SQL_BLOB: {
            ITransaction* tra = m_trans.handle();
            // The row holds only the blob's id. Its content is fetched here with further server
            // calls, so the transaction must still be running and each blob field makes a row
            // slower.
            m_row[i] = fbapi::callOn(m_conn, [&](ThrowStatusWrapper*) {
                return readBlob(m_conn.handle(), tra, get<ISC_QUAD>(at), f.textBlob);
            });
            break;
        }
        default:
            break; // SQL_NULL and types this program never selects read as null
        }
    }
}

// Filled by prepare(); an index out of range gives a default FbFieldInfo.
FbFieldInfo FbQuery::fieldInfo(int i) const {
    return i >= 0 && size_t(i) < m_fieldInfos.size() ? m_fieldInfos[size_t(i)] : FbFieldInfo{};
}

// Gives -1 for an unknown name and the first match when several columns share an alias.
int FbQuery::fieldIndex(const QString& name) const {
    return int(m_fieldNames.indexOf(name.trimmed().toUpper()));
}

// An index out of range gives null, which the caller cannot tell from a null field.
FbValue FbQuery::value(int i) const {
    return i >= 0 && size_t(i) < m_row.size() ? m_row[size_t(i)] : FbValue();
}

// Unlike the lookup by index, an unknown name throws, so a misspelt field does not pass for null.
FbValue FbQuery::value(const QString& name) const {
    int i = fieldIndex(name);
    if (i < 0)
        throw FbError(QStringLiteral("Поле %1 не найдено").arg(name));
    return value(i);
}

// Sends the text as it stands, without FbParsedSql, so named parameters are not replaced. The null
// arguments mean that there is no input message and no output row.
void fbExecuteImmediate(FbTransaction& trans, const QString& sql) {
    QByteArray text = sql.toUtf8();
    ITransaction* tra = trans.handle();
    fbapi::callOn(trans.connection(), [&](ThrowStatusWrapper* st) {
        trans.connection().handle()->execute(st, tra, 0, text.constData(), SQL_DIALECT_V6, nullptr,
                                             nullptr, nullptr, nullptr);
    });
}
