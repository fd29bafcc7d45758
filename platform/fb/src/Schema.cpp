/*
 * Turns schema records taken from Firebird's system tables into SQL text: type names, quoted
 * names, literals, and GRANT and REVOKE statements. The type methods switch on the numeric field
 * type, and the grant methods put their statements together from the clause helpers above them.
 * schemaName() quotes the names that enter those clauses. schemaSource() and
 * SchemaConstraint::key() bring source text and constraints to a form that can be compared between
 * databases.
 */
#include "fb/Schema.h"

#include <QRegularExpression>

namespace {

// RDB$FIELD_TYPE codes.
enum FieldType {
    Short = 7,
    Long = 8,
    Quad = 9,
    Float = 10,
    Date = 12,
    Time = 13,
    Text = 14,
    Int64 = 16,
    Boolean = 23,
    Double = 27,
    Timestamp = 35,
    Varying = 37,
    CString = 40,
    Blob = 261,
};

// The engine stores the scale as a negative number, so it is negated for SQL: a Long of subtype 0,
// precision 0 and scale -2 becomes NUMERIC(9,2). Only subtype 0 with scale 0 is a plain integer
// type.
QString exactName(const SchemaType& t) {
    if (t.subType == 0 && t.scale == 0) {
        switch (t.fieldType) {
        case Short:
            return QStringLiteral("SMALLINT");
        case Long:
            return QStringLiteral("INTEGER");
        default:
            return QStringLiteral("BIGINT");
        }
    }
    // Without a stored precision, the number of decimal digits the storage can hold in full is
    // used: 4 for 16 bits (up to 32767), 9 for 32 bits and 18 for 64 bits.
    int precision = t.precision;
    if (precision == 0)
        precision = t.fieldType == Short ? 4 : t.fieldType == Long ? 9 : 18;
    return QStringLiteral("%1(%2,%3)")
        .arg(t.subType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC"))
        .arg(precision)
        .arg(-t.scale);
}

QString withCharset(const QString& type, const QString& charset) {
    return charset.isEmpty() ? type : type + QStringLiteral(" CHARACTER SET ") + charset;
}

// Names the engine gives constraints and indexes nobody named.
bool engineNamed(const QString& name) {
    return name.startsWith(QLatin1String("INTEG_")) || name.startsWith(QLatin1String("RDB$"));
}

QString privilegeWord(const QString& p) {
    static const std::map<QString, QString> words{
        {QStringLiteral("S"), QStringLiteral("SELECT")},
        {QStringLiteral("I"), QStringLiteral("INSERT")},
        {QStringLiteral("U"), QStringLiteral("UPDATE")},
        {QStringLiteral("D"), QStringLiteral("DELETE")},
        {QStringLiteral("R"), QStringLiteral("REFERENCES")},
        {QStringLiteral("X"), QStringLiteral("EXECUTE")},
        {QStringLiteral("G"), QStringLiteral("USAGE")},
    };
    auto it = words.find(p);
    // A code missing from the table is passed through unchanged. "M", role membership, is handled
    // by grantSql() and revokeSql() before they get here.
    return it == words.end() ? p : it->second;
}

QString objectClause(const SchemaGrant& g) {
    switch (g.objectType) {
    case 5:
        return QStringLiteral("PROCEDURE ") + schemaName(g.object);
    case 7:
        return QStringLiteral("EXCEPTION ") + schemaName(g.object);
    case 14:
        return QStringLiteral("SEQUENCE ") + schemaName(g.object);
    case 15:
        return QStringLiteral("FUNCTION ") + schemaName(g.object);
    case 18:
        return QStringLiteral("PACKAGE ") + schemaName(g.object);
    case 9:
        return QStringLiteral("DOMAIN ") + schemaName(g.object);
    // Tables and views land here: GRANT takes them by name alone, without a keyword.
    default:
        return schemaName(g.object);
    }
}

QString granteeClause(const SchemaGrant& g) {
    switch (g.granteeType) {
    case 13:
        return QStringLiteral("ROLE ") + schemaName(g.grantee);
    case 5:
        return QStringLiteral("PROCEDURE ") + schemaName(g.grantee);
    case 2:
        return QStringLiteral("TRIGGER ") + schemaName(g.grantee);
    case 1:
        return QStringLiteral("VIEW ") + schemaName(g.grantee);
    case 15:
        return QStringLiteral("FUNCTION ") + schemaName(g.grantee);
    case 18:
        return QStringLiteral("PACKAGE ") + schemaName(g.grantee);
    default:
        // PUBLIC is a keyword for everyone. Quoted or after USER it would be read as the name of a
        // user.
        return g.grantee == u"PUBLIC" ? QStringLiteral("PUBLIC")
                                      : QStringLiteral("USER ") + schemaName(g.grantee);
    }
}

// With a field the right covers one column: UPDATE ("PRICE") ON "GOODS".
QString privilegeClause(const SchemaGrant& g) {
    QString p = privilegeWord(g.privilege);
    if (!g.field.isEmpty())
        p += QStringLiteral(" (") + schemaName(g.field) + QLatin1Char(')');
    return p + QStringLiteral(" ON ") + objectClause(g);
}

} // namespace

SchemaType::Family SchemaType::family() const {
    switch (fieldType) {
    case Short:
    case Long:
    case Int64:
    case Quad:
        return Family::Exact;
    case Float:
    case Double:
        // Databases of SQL dialect 1 keep long NUMERIC columns as doubles with a negative scale.
        // They count as exact, and sql() makes the same choice, so the two must change together.
        return scale < 0 ? Family::Exact : Family::Approximate;
    case Text:
    case Varying:
    case CString:
        return Family::Text;
    case Blob:
        return Family::Blob;
    case Date:
        return Family::Date;
    case Time:
        return Family::Time;
    case Timestamp:
        return Family::Timestamp;
    case Boolean:
        return Family::Boolean;
    default:
        return Family::Other;
    }
}

QString SchemaType::sql() const {
    switch (fieldType) {
    case Short:
    case Long:
    case Int64:
    case Quad:
        return exactName(*this);
    case Float:
        return scale < 0 ? exactName(*this) : QStringLiteral("FLOAT");
    case Double:
        return scale < 0 ? exactName(*this) : QStringLiteral("DOUBLE PRECISION");
    case Date:
        return QStringLiteral("DATE");
    case Time:
        return QStringLiteral("TIME");
    case Timestamp:
        return QStringLiteral("TIMESTAMP");
    case Boolean:
        return QStringLiteral("BOOLEAN");
    case Text:
        return withCharset(QStringLiteral("CHAR(%1)").arg(length), charset);
    case Varying:
        return withCharset(QStringLiteral("VARCHAR(%1)").arg(length), charset);
    case CString:
        return withCharset(QStringLiteral("CSTRING(%1)").arg(length), charset);
    case Blob: {
        const QString t = QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
        // Only subtype 1 is text; other blobs hold bytes and have no character set to name.
        return subType == 1 ? withCharset(t, charset) : t;
    }
    default:
        return QStringLiteral("UNKNOWN(%1)").arg(fieldType);
    }
}

// The match is exact, including case. The pointer leads into columns, so it is valid only until
// that list changes; nullptr means there is no such column.
const SchemaColumn* SchemaTable::column(const QString& name) const {
    for (const SchemaColumn& c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

// A name given by the engine differs from one database to another, so such a constraint is known
// by its content: a foreign key from ORDERS(CLIENT) to CLIENTS(ID) gives "FK ORDERS (CLIENT)
// CLIENTS (ID) ". The fields and the references must be filled in before the call.
QString SchemaConstraint::key() const {
    if (!engineNamed(name))
        return name;
    // Indexed by the number of the kind, so the order must follow SchemaConstraint::Kind.
    static const char* const kinds[] = {"PK", "UQ", "FK", "CK"};
    return QStringLiteral("%1 %2 (%3) %4 (%5) %6")
        .arg(QLatin1String(kinds[int(kind)]), table, fields.join(QLatin1Char(',')), refTable,
             refFields.join(QLatin1Char(',')), schemaSource(check));
}

QString SchemaGrant::grantSql() const {
    // For membership the object is the role itself, so there is no ON clause, and the right to
    // pass it on is called ADMIN OPTION.
    if (privilege == u"M")
        return QStringLiteral("GRANT %1 TO %2%3")
            .arg(schemaName(object), granteeClause(*this),
                 grantOption ? QStringLiteral(" WITH ADMIN OPTION") : QString());
    return QStringLiteral("GRANT %1 TO %2%3")
        .arg(privilegeClause(*this), granteeClause(*this),
             grantOption ? QStringLiteral(" WITH GRANT OPTION") : QString());
}

// The grant option plays no part: the privilege is taken back as a whole.
QString SchemaGrant::revokeSql() const {
    if (privilege == u"M")
        return QStringLiteral("REVOKE %1 FROM %2").arg(schemaName(object), granteeClause(*this));
    return QStringLiteral("REVOKE %1 FROM %2").arg(privilegeClause(*this), granteeClause(*this));
}

QString schemaName(const QString& name) {
    QString n = name;
    // A quote inside a name is doubled: a"b becomes "a""b". Quoting also keeps lower case and
    // spaces, which a bare name would lose.
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString schemaText(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString schemaSource(const QString& source) {
    static const QRegularExpression trailing(QStringLiteral("[ \\t]+\\n"));
    QString s = source;
    // The pair must go before the lone carriage return, or each Windows line end would become two
    // line feeds. The pattern for trailing blanks looks for a line feed, so it comes after both.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(trailing, QStringLiteral("\n"));
    return s.trimmed();
}
