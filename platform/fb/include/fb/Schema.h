#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// The structure of a database as its RDB$ tables hold it: what SchemaReader reads and
// SchemaDiff compares. Names are as the engine stores them (upper case unless they were quoted);
// sources of views, routines, triggers and checks are kept as they were written.

// A data type as RDB$FIELDS keeps it.
struct SchemaType {
    int fieldType = 0; // RDB$FIELD_TYPE
    int subType = 0;
    int length = 0; // characters for CHAR and VARCHAR
    int precision = 0;
    int scale = 0; // 0 or negative, as stored
    int segmentLength = 0;
    QString charset; // text types and text blobs

    enum class Family { Exact, Approximate, Text, Blob, Date, Time, Timestamp, Boolean, Other };
    Family family() const;
    // The type as DDL writes it: "VARCHAR(100) CHARACTER SET UTF8", "NUMERIC(18,2)", ...
    QString sql() const;
    // Same type in DDL terms (a blob's segment size does not count).
    friend bool operator==(const SchemaType& a, const SchemaType& b) { return a.sql() == b.sql(); }
};

struct SchemaDomain {
    QString name;
    SchemaType type;
    QString collation; // empty: the character set's default
    bool notNull = false;
    QString defaultValue; // the expression without the word DEFAULT
    QString check;        // "CHECK (VALUE ...)" as written
};

struct SchemaColumn {
    QString name;
    QString source; // its RDB$FIELDS row: the domain, or the engine's name for its own type
    QString domain; // a user domain the column is declared with; empty for a type of its own
    SchemaType type;
    QString collation;
    bool notNull = false;
    QString defaultValue;
    QString computedBy; // the expression of a computed column, with its parentheses
    bool identity = false;
    int position = 0;
};

struct SchemaTable {
    QString name;
    int relationType = 0; // 0 persistent, 2 external, 4 temporary preserve rows, 5 delete rows
    QString externalFile;
    QString owner;
    std::vector<SchemaColumn> columns; // by position
    const SchemaColumn* column(const QString& name) const;
};

struct SchemaView {
    QString name;
    QStringList columns;
    QString source;
    QString owner;
};

// A parameter of a procedure or an argument of a function.
struct SchemaParameter {
    QString name;
    QString domain;      // declared with a domain (or TYPE OF one when typeOf)
    bool typeOf = false; // TYPE OF domain / TYPE OF COLUMN
    QString typeOfTable; // TYPE OF COLUMN table.column
    QString typeOfColumn;
    SchemaType type;
    QString collation;
    bool notNull = false;
    QString defaultValue;
    int mechanism = 1; // legacy external functions: 0 by value, 1 by reference, 2 descriptor...
};

// A stored procedure or a stored or external function.
struct SchemaRoutine {
    QString name;
    bool isFunction = false;
    std::vector<SchemaParameter> inputs;
    std::vector<SchemaParameter> outputs; // a function's result is its one output
    QString source;                       // the body after AS
    bool selectable = false;
    bool deterministic = false;
    QString engine; // external routines: EXTERNAL NAME entryPoint ENGINE engine
    QString entryPoint;
    bool legacy = false; // DECLARE EXTERNAL FUNCTION
    QString module;
    int returnArgument = 0; // legacy functions: 0 returns its own value, n the nth argument
    QString owner;
};

struct SchemaPackage {
    QString name;
    QString header;
    QString body;
    QString owner;
};

struct SchemaTrigger {
    QString name;
    QString table; // empty for database triggers
    qint64 type = 0;
    int position = 0;
    bool inactive = false;
    QString source;
    QString engine;
    QString entryPoint;
    bool isDdl() const { return (type & 0x4000) != 0 && table.isEmpty(); }
};

struct SchemaIndex {
    QString name;
    QString table;
    QStringList fields;
    QString expression; // computed indexes: the expression with its parentheses
    bool unique = false;
    bool descending = false;
    bool inactive = false;
};

struct SchemaConstraint {
    enum class Kind { PrimaryKey, Unique, ForeignKey, Check };
    QString name;
    QString table;
    Kind kind = Kind::PrimaryKey;
    QStringList fields;
    QString indexName;
    bool descending = false;
    QString refTable;
    QStringList refFields;
    QString updateRule; // "RESTRICT", "CASCADE", "SET NULL", "SET DEFAULT"
    QString deleteRule;
    QString check; // "CHECK (...)" as written
    // The name, or for a constraint the engine named (INTEG_n) what it stands for, so that
    // the same unnamed key in two databases matches.
    QString key() const;
};

struct SchemaException {
    QString name;
    QString message;
    QString owner;
};

struct SchemaGenerator {
    QString name;
    qint64 initialValue = 0;
    int increment = 1;
    QString owner;
};

struct SchemaGrant {
    QString grantee;
    int granteeType = 8; // RDB$USER_TYPE: 8 user, 13 role, 5 procedure, 2 trigger, 1 view...
    QString privilege;   // S I U D R X G M
    int grantOption = 0;
    QString object;
    int objectType = 0; // RDB$OBJECT_TYPE: 0 table, 1 view, 5 procedure, 13 role, 14 generator...
    QString field;
    QString grantSql() const;
    QString revokeSql() const;
    friend bool operator<(const SchemaGrant& a, const SchemaGrant& b) {
        return a.grantSql() < b.grantSql();
    }
    friend bool operator==(const SchemaGrant& a, const SchemaGrant& b) {
        return a.grantSql() == b.grantSql();
    }
};

// What a COMMENT ON statement describes and which object it belongs to.
struct SchemaDescription {
    enum class Owner {
        Database,
        Domain,
        Table,
        View,
        Procedure,
        Function,
        Package,
        Trigger,
        Exception,
        Generator,
        Index,
        Role
    };
    QString target; // "TABLE \"X\"", "COLUMN \"X\".\"Y\"", "DATABASE", ...
    Owner owner = Owner::Database;
    QString ownerName;
    QString part; // the column or parameter the target names, empty for the object itself
    QString text;
};

// One row of RDB$DEPENDENCIES: dependent uses dependedOn (a column of it when field is set).
struct SchemaDependency {
    QString dependent;
    int dependentType = 0;
    QString dependedOn;
    int dependedOnType = 0;
    QString field;
};

struct DbSchema {
    std::map<QString, SchemaDomain> domains;
    std::map<QString, SchemaTable> tables;
    std::map<QString, SchemaView> views;
    std::map<QString, SchemaRoutine> procedures;
    std::map<QString, SchemaRoutine> functions;
    std::map<QString, SchemaPackage> packages;
    std::map<QString, SchemaTrigger> triggers;
    std::map<QString, SchemaIndex> indexes;          // user indexes that back no constraint
    std::map<QString, SchemaConstraint> constraints; // by key()
    std::map<QString, SchemaException> exceptions;
    std::map<QString, SchemaGenerator> generators;
    std::map<QString, QString> roles; // name → owner
    std::vector<SchemaGrant> grants;  // sorted; the owners' own rights are left out
    std::map<QString, SchemaDescription> descriptions; // by target, described objects only
    std::vector<SchemaDependency> dependencies;
    std::map<QString, QString> checkTriggers; // engine trigger of a check → its constraint
};

// A name as a quoted SQL identifier: "X", with inner quotes doubled.
QString schemaName(const QString& name);
// A text as an SQL string literal.
QString schemaText(const QString& text);
// Source text as compared: line ends unified, trailing blanks of each line and of the whole
// text dropped.
QString schemaSource(const QString& source);
