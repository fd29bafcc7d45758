/*
 * Reads a database's whole schema from Firebird's RDB$ system tables into a DbSchema, or builds it
 * from a script run in a temporary database. Reading goes through fifteen steps in one read-only
 * transaction, and each step runs its queries through each(), whose callback turns a row into a
 * record. Early steps fill lookup maps for character sets, collations and field types that later
 * steps use, so the order in run() matters. Objects are filed by name through keep(), which stores
 * their description too. Constraints are assembled from several queries and take their indexes out
 * of the general list.
 */
#include "fb/SchemaReader.h"

#include "fb/FbQuery.h"
#include "fb/FbScript.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>

namespace {

// Names in the system tables can be padded with blanks. Only the end is cut, because a quoted name
// may begin with a space. Null gives an empty name.
QString name(const FbValue& v) {
    QString s = v.toString();
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

// A default as the engine keeps it ("DEFAULT 0", "= 0") without its keyword.
QString defaultExpression(const FbValue& v) {
    // The word boundary keeps an expression that merely begins with the same letters whole. A null
    // source ends as an empty string, which the readers take as "no default".
    static const QRegularExpression head(QStringLiteral("^\\s*(DEFAULT\\b|=)\\s*"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString s = v.toString();
    s.remove(head);
    return s.trimmed();
}

// One row of RDB$FIELDS: a domain, or the type of its own of a column or parameter.
struct FieldRow {
    SchemaType type;
    // Kept as numbers because a column or parameter may override the collation, and its name can
    // be found only by both ids together.
    int charsetId = 0;
    int collationId = 0;
    bool notNull = false;
    QString defaultValue;
    QString check;
    QString computedBy;
    // SchemaDomain gets no owner from readFields(), so ownerOf() looks here when it judges grants
    // on domains.
    QString owner;
};

// A column declared with a plain type gets a field row of its own under a name such as RDB$12.
// That prefix tells it from a domain a user created.
bool isUserDomain(const QString& field) {
    return !field.startsWith(QLatin1String("RDB$"));
}

// One reading from start to end. run() moves the result out, so an object serves for one call
// only.
class Reading {
public:
    // The progress callback is held by reference, so the caller's object must live until run()
    // returns.
    Reading(FbConnection& conn, const SchemaReader::Progress& progress)
        : m_conn(conn), m_trans(conn, FbTransaction::Mode::ReadOnlyReadCommitted),
          m_progress(progress) {}

    // Character sets come before fields, which resolve their ids; fields and relations before
    // columns and parameters; indexes before constraints, which claim some of them. Grants follow
    // every kind of object whose owner they ask for.
    DbSchema run() {
        m_trans.start();
        step(&Reading::readCharsets);
        step(&Reading::readFields);
        step(&Reading::readRelations);
        step(&Reading::readRelationFields);
        step(&Reading::readIndexes);
        step(&Reading::readConstraints);
        step(&Reading::readTriggers);
        step(&Reading::readProcedures);
        step(&Reading::readFunctions);
        step(&Reading::readPackages);
        step(&Reading::readExceptions);
        step(&Reading::readGenerators);
        step(&Reading::readRoles);
        step(&Reading::readGrants);
        step(&Reading::readDependencies);
        m_trans.commit();
        // m_s is a member, so without the move the whole schema would be copied.
        return std::move(m_s);
    }

private:
    // Must equal the number of step() calls in run(), or the reported progress ends short of the
    // total or beyond it.
    static constexpr int kSteps = 15;

    void step(void (Reading::*what)()) {
        (this->*what)();
        // Counted after the step has finished, so the callback first hears 1 of 15. The total is
        // its first argument.
        ++m_done;
        if (m_progress)
            m_progress(kSteps, m_done);
    }

    // The callback sees the query standing on the current row and reads values by position. A
    // change to a select list therefore means renumbering the q.value() calls that go with it.
    template <class F> void each(const QString& sql, F&& f) {
        FbQuery q(m_conn, m_trans, sql);
        q.exec();
        while (q.next())
            f(q);
        q.close();
    }

    void describe(SchemaDescription::Owner owner, const QString& target, const QString& ownerName,
                  const FbValue& text, const QString& part = {}) {
        const QString t = text.toString();
        // Null and empty descriptions leave no entry.
        if (t.isEmpty())
            return;
        // The target is the key, so it must name the object in full: a column's target carries its
        // table, or columns of the same name would overwrite each other.
        m_s.descriptions[target] = SchemaDescription{target, owner, ownerName, part, t};
    }

    // A named object's description, under its keyword and name as the script writes them.
    void describeObject(SchemaDescription::Owner owner, const QString& keyword,
                        const QString& objectName, const FbValue& text) {
        describe(owner, keyword + QLatin1Char(' ') + schemaName(objectName), objectName, text);
    }

    // A named object kept by its name, with its description.
    template <class Map, class Object>
    void keep(Map& into, const Object& object, SchemaDescription::Owner owner,
              const QString& keyword, const FbValue& text) {
        into[object.name] = object;
        describeObject(owner, keyword, object.name, text);
    }

    // Id 0 is the character set's own default collation. It comes out empty, like an unknown pair,
    // so that only a collation that differs from the default is reported.
    QString collation(int charsetId, int collationId) const {
        if (collationId <= 0)
            return {};
        auto it = m_collations.find({charsetId, collationId});
        return it == m_collations.end() ? QString() : it->second;
    }

    // Expects eight columns in a row, in the order given below, starting at index first.
    // readFields() and readFunctions() arrange their select lists to suit.
    SchemaType typeFrom(const FbQuery& q, int first) const {
        // fieldType, subType, charLength, precision, scale, segment, charsetId, byteLength
        SchemaType t;
        t.fieldType = q.value(first).toInt();
        t.subType = q.value(first + 1).toInt();
        // The length in characters is preferred: a VARCHAR(20) in UTF8 takes 80 bytes, and the
        // byte length would turn it into VARCHAR(80). Bytes serve only when no character length is
        // stored.
        t.length =
            q.value(first + 2).isNull() ? q.value(first + 7).toInt() : q.value(first + 2).toInt();
        t.precision = q.value(first + 3).toInt();
        t.scale = q.value(first + 4).toInt();
        t.segmentLength = q.value(first + 5).toInt();
        const auto family = t.family();
        // Numbers, dates and binary blobs have no character set to report, so for them the id is
        // not even looked up.
        if (family == SchemaType::Family::Text ||
            (family == SchemaType::Family::Blob && t.subType == 1)) {
            auto it = m_charsets.find(q.value(first + 6).toInt());
            if (it != m_charsets.end())
                t.charset = it->second;
        }
        return t;
    }

    void readCharsets() {
        each(QStringLiteral("select rdb$character_set_id, rdb$character_set_name "
                            "from rdb$character_sets"),
             [&](FbQuery& q) { m_charsets[q.value(0).toInt()] = name(q.value(1)); });
        each(QStringLiteral("select rdb$character_set_id, rdb$collation_id, rdb$collation_name "
                            "from rdb$collations"),
             [&](FbQuery& q) {
                 // Collation ids are counted anew within each character set, so the pair is the
                 // key.
                 m_collations[{q.value(0).toInt(), q.value(1).toInt()}] = name(q.value(2));
             });
        // The database has no name of its own here, so its description is filed with an empty
        // owner name.
        each(QStringLiteral("select rdb$description from rdb$database"), [&](FbQuery& q) {
            describe(SchemaDescription::Owner::Database, QStringLiteral("DATABASE"), {},
                     q.value(0));
        });
    }

    // Every field row that is not the system's goes into m_fields, where columns and parameters
    // find their types. Only those a user named also become domains of the schema.
    void readFields() {
        each(QStringLiteral(
                 "select rdb$field_name, rdb$field_type, rdb$field_sub_type, "
                 "rdb$character_length, rdb$field_precision, rdb$field_scale, "
                 "rdb$segment_length, rdb$character_set_id, rdb$field_length, "
                 "rdb$collation_id, rdb$null_flag, rdb$default_source, rdb$validation_source, "
                 "rdb$computed_source, rdb$owner_name, rdb$description "
                 "from rdb$fields where coalesce(rdb$system_flag, 0) = 0"),
             [&](FbQuery& q) {
                 FieldRow f;
                 // Columns 1 to 8 of the select list are the eight that typeFrom() takes; column
                 // 7, the character set, is read once more below for the collation.
                 f.type = typeFrom(q, 1);
                 f.charsetId = q.value(7).toInt();
                 f.collationId = q.value(9).toInt();
                 f.notNull = q.value(10).toInt() == 1;
                 f.defaultValue = defaultExpression(q.value(11));
                 f.check = q.value(12).toString().trimmed();
                 f.computedBy = q.value(13).toString().trimmed();
                 f.owner = name(q.value(14));
                 const QString n = name(q.value(0));
                 if (isUserDomain(n)) {
                     SchemaDomain d;
                     d.name = n;
                     d.type = f.type;
                     d.collation = collation(f.charsetId, f.collationId);
                     d.notNull = f.notNull;
                     d.defaultValue = f.defaultValue;
                     d.check = f.check;
                     keep(m_s.domains, d, SchemaDescription::Owner::Domain,
                          QStringLiteral("DOMAIN"), q.value(15));
                 }
                 // Outside the condition on purpose: columns with a plain type depend on the RDB$
                 // rows as well.
                 m_fields[n] = f;
             });
    }

    // Must run before readRelationFields(), which looks up each column's table or view here and
    // drops the columns of a relation it cannot find.
    void readRelations() {
        each(QStringLiteral("select rdb$relation_name, rdb$relation_type, rdb$view_source, "
                            "rdb$external_file, rdb$owner_name, rdb$description, "
                            "iif(rdb$view_blr is null, 0, 1) "
                            "from rdb$relations where coalesce(rdb$system_flag, 0) = 0"),
             [&](FbQuery& q) {
                 const QString n = name(q.value(0));
                 // A view is known by its compiled definition, not by its source, so a view whose
                 // source text is empty is still taken for a view.
                 if (q.value(6).toInt() == 1) {
                     SchemaView v;
                     v.name = n;
                     v.source = q.value(2).toString().trimmed();
                     v.owner = name(q.value(4));
                     keep(m_s.views, v, SchemaDescription::Owner::View, QStringLiteral("VIEW"),
                          q.value(5));
                 } else {
                     SchemaTable t;
                     t.name = n;
                     t.relationType = q.value(1).toInt();
                     t.externalFile = name(q.value(3));
                     t.owner = name(q.value(4));
                     keep(m_s.tables, t, SchemaDescription::Owner::Table, QStringLiteral("TABLE"),
                          q.value(5));
                 }
             });
    }

    // Rows come sorted by position within each relation, and the callback only appends, so the
    // lists of columns keep the declared order.
    void readRelationFields() {
        each(QStringLiteral("select rf.rdb$relation_name, rf.rdb$field_name, rf.rdb$field_source, "
                            "rf.rdb$field_position, rf.rdb$null_flag, rf.rdb$default_source, "
                            "rf.rdb$collation_id, rf.rdb$identity_type, rf.rdb$description "
                            "from rdb$relation_fields rf join rdb$relations r "
                            "on r.rdb$relation_name = rf.rdb$relation_name "
                            "where coalesce(r.rdb$system_flag, 0) = 0 "
                            "order by rf.rdb$relation_name, rf.rdb$field_position"),
             [&](FbQuery& q) {
                 const QString rel = name(q.value(0));
                 const QString col = name(q.value(1));
                 const QString target = QStringLiteral("COLUMN ") + schemaName(rel) +
                                        QLatin1Char('.') + schemaName(col);
                 // Of a view's columns only the names and descriptions are kept.
                 if (auto v = m_s.views.find(rel); v != m_s.views.end()) {
                     v->second.columns << col;
                     describe(SchemaDescription::Owner::View, target, rel, q.value(8), col);
                     return;
                 }
                 auto t = m_s.tables.find(rel);
                 if (t == m_s.tables.end())
                     return;
                 const QString source = name(q.value(2));
                 // operator[] adds an empty row when readFields() did not select the source, as
                 // with the engine's own domains, so the lookup cannot fail. References into a
                 // std::map stay valid when others are added.
                 const FieldRow& f = m_fields[source];
                 SchemaColumn c;
                 c.name = col;
                 c.source = source;
                 c.domain = isUserDomain(source) ? source : QString();
                 c.type = f.type;
                 // The column's own collation wins; null means it takes the one of its field row.
                 const int collationId = q.value(6).isNull() ? f.collationId : q.value(6).toInt();
                 c.collation = collation(f.charsetId, collationId);
                 // A collation equal to the domain's is inherited, not declared, so it is cleared
                 // and only a real override remains.
                 if (!c.domain.isEmpty() && c.collation == domainCollation(c.domain))
                     c.collation.clear();
                 // With a plain type the flag may stand in either row, so both count. With a
                 // domain only the column's own flag does: a NOT NULL that comes from the domain
                 // stays recorded with the domain alone. The default below follows the same rule.
                 c.notNull = q.value(4).toInt() == 1 || (c.domain.isEmpty() && f.notNull);
                 c.defaultValue = defaultExpression(q.value(5));
                 if (c.defaultValue.isEmpty() && c.domain.isEmpty())
                     c.defaultValue = f.defaultValue;
                 c.computedBy = f.computedBy;
                 // The test is for null, not for zero: a stored 0 is a kind of identity too.
                 c.identity = !q.value(7).isNull();
                 c.position = q.value(3).toInt();
                 t->second.columns.push_back(c);
                 describe(SchemaDescription::Owner::Table, target, rel, q.value(8), col);
             });
    }

    // Works only after readFields() has filled the domains; a name not found counts as having no
    // collation.
    QString domainCollation(const QString& domain) const {
        auto it = m_s.domains.find(domain);
        return it == m_s.domains.end() ? QString() : it->second.collation;
    }

    void readIndexes() {
        // The fields are gathered first, in key order, so that each index below can take its
        // finished list at once.
        std::map<QString, QStringList> segments;
        each(QStringLiteral("select s.rdb$index_name, s.rdb$field_name from rdb$index_segments s "
                            "join rdb$indices i on i.rdb$index_name = s.rdb$index_name "
                            "where coalesce(i.rdb$system_flag, 0) = 0 "
                            "order by s.rdb$index_name, s.rdb$field_position"),
             [&](FbQuery& q) { segments[name(q.value(0))] << name(q.value(1)); });
        each(QStringLiteral("select rdb$index_name, rdb$relation_name, rdb$unique_flag, "
                            "rdb$index_type, rdb$index_inactive, rdb$expression_source, "
                            "rdb$description from rdb$indices "
                            "where coalesce(rdb$system_flag, 0) = 0"),
             [&](FbQuery& q) {
                 SchemaIndex i;
                 i.name = name(q.value(0));
                 i.table = name(q.value(1));
                 i.unique = q.value(2).toInt() == 1;
                 i.descending = q.value(3).toInt() == 1;
                 i.inactive = q.value(4).toInt() == 1;
                 i.expression = q.value(5).toString().trimmed();
                 // An index on an expression has no segments and gets an empty list here.
                 i.fields = segments[i.name];
                 keep(m_s.indexes, i, SchemaDescription::Owner::Index, QStringLiteral("INDEX"),
                      q.value(6));
             });
    }

    // Runs in stages: check sources, then the constraint rows, then the key indexes, then fields
    // and references, and last the filing under key(). readIndexes() must have run before.
    void readConstraints() {
        std::map<QString, QString> checkSources; // constraint → its insert check trigger source
        // System flag 3 marks the triggers the engine makes for CHECK constraints, so the join
        // drops the rows that NOT NULL constraints have in the same table.
        each(
            QStringLiteral("select cc.rdb$constraint_name, cc.rdb$trigger_name, "
                           "t.rdb$trigger_type, t.rdb$trigger_source from rdb$check_constraints cc "
                           "join rdb$triggers t on t.rdb$trigger_name = cc.rdb$trigger_name "
                           "where t.rdb$system_flag = 3"),
            [&](FbQuery& q) {
                const QString c = name(q.value(0));
                // Remembered for every check trigger, so that a trigger's name can be led back to
                // its constraint.
                m_s.checkTriggers[name(q.value(1))] = c;
                // Type 1 is BEFORE INSERT. The engine makes an update trigger for the same check
                // as well, so one of them is enough to give the source.
                if (q.value(2).toInt() == 1)
                    checkSources[c] = q.value(3).toString().trimmed();
            });
        struct Row {
            SchemaConstraint c;
            QString uniqueOf; // a foreign key's referenced constraint
        };
        std::vector<Row> rows;
        std::map<QString, const SchemaIndex*> indexOf; // constraint → its index
        // The left join keeps the keys and checks, since only foreign keys have a row in
        // rdb$ref_constraints. NOT NULL is not in the list of types; columns carry it as a flag.
        each(QStringLiteral(
                 "select rc.rdb$constraint_name, rc.rdb$relation_name, rc.rdb$constraint_type, "
                 "rc.rdb$index_name, ref.rdb$const_name_uq, ref.rdb$update_rule, "
                 "ref.rdb$delete_rule from rdb$relation_constraints rc "
                 "join rdb$relations r on r.rdb$relation_name = rc.rdb$relation_name "
                 "left join rdb$ref_constraints ref "
                 "on ref.rdb$constraint_name = rc.rdb$constraint_name "
                 "where coalesce(r.rdb$system_flag, 0) = 0 and rc.rdb$constraint_type in "
                 "('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY', 'CHECK')"),
             [&](FbQuery& q) {
                 Row r;
                 r.c.name = name(q.value(0));
                 r.c.table = name(q.value(1));
                 const QString type = name(q.value(2));
                 // The query lets just four types through, so whatever is left at the end is a
                 // CHECK.
                 r.c.kind = type == u"PRIMARY KEY"   ? SchemaConstraint::Kind::PrimaryKey
                            : type == u"UNIQUE"      ? SchemaConstraint::Kind::Unique
                            : type == u"FOREIGN KEY" ? SchemaConstraint::Kind::ForeignKey
                                                     : SchemaConstraint::Kind::Check;
                 r.c.indexName = name(q.value(3));
                 r.uniqueOf = name(q.value(4));
                 r.c.updateRule = name(q.value(5));
                 r.c.deleteRule = name(q.value(6));
                 // Empty for every other kind, because operator[] makes an empty entry for a name
                 // not found.
                 r.c.check = checkSources[r.c.name];
                 rows.push_back(r);
             });
        // The indexes behind the keys belong to them, not to the list of indexes.
        std::map<QString, SchemaIndex> keyIndexes;
        // This loop must finish before the next one starts: a foreign key may come before the key
        // it refers to, and it needs that key's index to be in keyIndexes already.
        for (Row& r : rows) {
            auto it = m_s.indexes.find(r.c.indexName);
            // A CHECK has no index, so its empty index name finds nothing and it is passed over.
            if (it == m_s.indexes.end())
                continue;
            // Copied before the erase, which destroys the original.
            keyIndexes[r.c.name] = it->second;
            m_s.indexes.erase(it);
        }
        for (Row& r : rows) {
            if (auto it = keyIndexes.find(r.c.name); it != keyIndexes.end()) {
                r.c.fields = it->second.fields;
                r.c.descending = it->second.descending;
            }
            if (r.c.kind == SchemaConstraint::Kind::ForeignKey) {
                // rdb$const_name_uq names the referenced constraint, not its table. The table
                // comes from that constraint's row and the fields from its index: a key that
                // refers to PK_CLIENTS gets CLIENTS and (ID).
                auto ref = std::find_if(rows.begin(), rows.end(),
                                        [&](const Row& o) { return o.c.name == r.uniqueOf; });
                if (ref != rows.end()) {
                    r.c.refTable = ref->c.table;
                    if (auto it = keyIndexes.find(ref->c.name); it != keyIndexes.end())
                        r.c.refFields = it->second.fields;
                }
            }
        }
        // Only now are the fields and references complete. For a constraint the engine named,
        // key() is built from them, and an earlier call would give unlike constraints of a table
        // the same key.
        for (Row& r : rows)
            m_s.constraints[r.c.key()] = r.c;
        // Descriptions of key indexes cannot be told apart from the key's; they stay unread.
        for (auto it = m_s.descriptions.begin(); it != m_s.descriptions.end();) {
            // readIndexes() stored these descriptions before the key indexes were taken out of the
            // map. An index description whose index is gone from it is dropped here.
            if (it->second.owner == SchemaDescription::Owner::Index &&
                !m_s.indexes.count(it->second.ownerName))
                it = m_s.descriptions.erase(it);
            else
                ++it;
        }
    }

    // Check triggers have a system flag of 3 and so do not appear here; they are known only
    // through checkTriggers.
    void readTriggers() {
        each(QStringLiteral("select rdb$trigger_name, rdb$relation_name, rdb$trigger_type, "
                            "rdb$trigger_sequence, rdb$trigger_inactive, rdb$trigger_source, "
                            "rdb$engine_name, rdb$entrypoint, rdb$description from rdb$triggers "
                            "where coalesce(rdb$system_flag, 0) = 0"),
             [&](FbQuery& q) {
                 SchemaTrigger t;
                 t.name = name(q.value(0));
                 t.table = name(q.value(1));
                 // Read as 64 bits because DDL triggers keep their events as a wide set of bits.
                 // toInt() would give 0 for a value beyond int.
                 t.type = q.value(2).toInt64();
                 t.position = q.value(3).toInt();
                 t.inactive = q.value(4).toInt() == 1;
                 t.source = q.value(5).toString().trimmed();
                 t.engine = name(q.value(6));
                 t.entryPoint = q.value(7).toString();
                 keep(m_s.triggers, t, SchemaDescription::Owner::Trigger, QStringLiteral("TRIGGER"),
                      q.value(8));
             });
    }

    // Serves procedures and functions alike, whose select lists differ, so the caller passes the
    // position of each column. Needs m_fields to be filled.
    SchemaParameter parameterFrom(FbQuery& q, int nameCol, int sourceCol, int nullCol,
                                  int defaultCol, int collationCol, int mechanismCol,
                                  int relationCol, int fieldCol) {
        SchemaParameter p;
        p.name = name(q.value(nameCol));
        const QString source = name(q.value(sourceCol));
        const FieldRow& f = m_fields[source];
        p.type = f.type;
        if (isUserDomain(source))
            p.domain = source;
        // Mechanism 1 means the parameter was declared with TYPE OF. If a relation is named as
        // well, the type was taken from a table's column, otherwise from a domain.
        p.typeOf = q.value(mechanismCol).toInt() == 1;
        if (p.typeOf) {
            p.typeOfTable = name(q.value(relationCol));
            p.typeOfColumn = name(q.value(fieldCol));
        }
        p.notNull = q.value(nullCol).toInt() == 1;
        p.defaultValue = defaultExpression(q.value(defaultCol));
        // As with columns, the parameter's own collation comes first and the field row's is the
        // fallback. Here it is kept even when it equals the domain's.
        const int collationId =
            q.value(collationCol).isNull() ? f.collationId : q.value(collationCol).toInt();
        p.collation = collation(f.charsetId, collationId);
        return p;
    }

    // Routines inside packages are left out by the null package name; their text is part of the
    // package's own source.
    void readProcedures() {
        each(QStringLiteral("select rdb$procedure_name, rdb$procedure_type, "
                            "rdb$procedure_source, rdb$engine_name, rdb$entrypoint, "
                            "rdb$owner_name, rdb$description from rdb$procedures "
                            "where coalesce(rdb$system_flag, 0) = 0 and rdb$package_name is null"),
             [&](FbQuery& q) {
                 SchemaRoutine r;
                 r.name = name(q.value(0));
                 // Type 1 is a procedure that returns rows through SUSPEND and can be selected
                 // from.
                 r.selectable = q.value(1).toInt() == 1;
                 r.source = q.value(2).toString().trimmed();
                 r.engine = name(q.value(3));
                 r.entryPoint = q.value(4).toString();
                 r.owner = name(q.value(5));
                 keep(m_s.procedures, r, SchemaDescription::Owner::Procedure,
                      QStringLiteral("PROCEDURE"), q.value(6));
             });
        // Sorted by type and number, so inputs and outputs are each appended in their declared
        // order.
        each(QStringLiteral("select rdb$procedure_name, rdb$parameter_name, rdb$parameter_type, "
                            "rdb$field_source, rdb$null_flag, rdb$default_source, "
                            "rdb$collation_id, rdb$parameter_mechanism, rdb$relation_name, "
                            "rdb$field_name, rdb$description from rdb$procedure_parameters "
                            "where rdb$package_name is null "
                            "order by rdb$procedure_name, rdb$parameter_type, "
                            "rdb$parameter_number"),
             [&](FbQuery& q) {
                 // The parameter query does not filter by system flag, so parameters of the
                 // engine's own procedures are dropped here.
                 auto it = m_s.procedures.find(name(q.value(0)));
                 if (it == m_s.procedures.end())
                     return;
                 // The numbers are positions in the select list above: name 1, source 3, null flag
                 // 4, default 5, collation 6, mechanism 7, relation 8, field 9.
                 SchemaParameter p = parameterFrom(q, 1, 3, 4, 5, 6, 7, 8, 9);
                 (q.value(2).toInt() == 0 ? it->second.inputs : it->second.outputs).push_back(p);
                 describe(SchemaDescription::Owner::Procedure,
                          QStringLiteral("PARAMETER ") + schemaName(it->first) + QLatin1Char('.') +
                              schemaName(p.name),
                          it->first, q.value(10), p.name);
             });
    }

    // Covers both functions written in SQL or for an engine and the legacy ones declared from a
    // library; the legacy flag decides how arguments and the result are read.
    void readFunctions() {
        each(QStringLiteral("select rdb$function_name, rdb$function_source, rdb$engine_name, "
                            "rdb$entrypoint, rdb$module_name, rdb$legacy_flag, "
                            "rdb$deterministic_flag, rdb$return_argument, rdb$owner_name, "
                            "rdb$description from rdb$functions "
                            "where coalesce(rdb$system_flag, 0) = 0 and rdb$package_name is null"),
             [&](FbQuery& q) {
                 SchemaRoutine r;
                 r.isFunction = true;
                 r.name = name(q.value(0));
                 r.source = q.value(1).toString().trimmed();
                 r.engine = name(q.value(2));
                 r.entryPoint = name(q.value(3));
                 r.module = name(q.value(4));
                 r.legacy = q.value(5).toInt() == 1;
                 r.deterministic = q.value(6).toInt() == 1;
                 r.returnArgument = q.value(7).toInt();
                 r.owner = name(q.value(8));
                 // The two sorts of function take different keywords in a description's target, so
                 // the flag must be read before this call.
                 keep(m_s.functions, r, SchemaDescription::Owner::Function,
                      r.legacy ? QStringLiteral("EXTERNAL FUNCTION") : QStringLiteral("FUNCTION"),
                      q.value(9));
             });
        // rdb$field_length is selected twice to give typeFrom() its eight columns from 11 on: the
        // copy at 16 fills the place of the segment length, the one at 18 is the byte length.
        each(QStringLiteral(
                 "select rdb$function_name, rdb$argument_position, rdb$argument_name, "
                 "rdb$field_source, rdb$null_flag, rdb$default_source, rdb$collation_id, "
                 "rdb$argument_mechanism, rdb$relation_name, rdb$field_name, rdb$mechanism, "
                 "rdb$field_type, rdb$field_sub_type, rdb$character_length, "
                 "rdb$field_precision, rdb$field_scale, rdb$field_length, "
                 "rdb$character_set_id, rdb$field_length from rdb$function_arguments "
                 "where rdb$package_name is null "
                 "order by rdb$function_name, rdb$argument_position"),
             [&](FbQuery& q) {
                 auto it = m_s.functions.find(name(q.value(0)));
                 if (it == m_s.functions.end())
                     return;
                 SchemaRoutine& r = it->second;
                 const int position = q.value(1).toInt();
                 SchemaParameter p;
                 // A null field source is the mark of a legacy argument; the others refer to a row
                 // of rdb$fields, as procedure parameters do.
                 if (q.value(3).isNull()) {
                     // A legacy function's argument keeps its type in its own row.
                     p.name = name(q.value(2));
                     p.type = typeFrom(q, 11);
                     // typeFrom() has put the byte length here, since the row has no segment
                     // length.
                     p.type.segmentLength = 0;
                     p.mechanism = q.value(10).toInt();
                 } else {
                     p = parameterFrom(q, 2, 3, 4, 5, 6, 7, 8, 9);
                     // Column 10, rdb$mechanism, is not the rdb$argument_mechanism of column 7,
                     // from which parameterFrom() works out TYPE OF.
                     p.mechanism = q.value(10).toInt();
                 }
                 // Position 0 is the result. A legacy function may instead return one of its
                 // arguments: with returnArgument 2, all its rows go to the inputs, and
                 // returnArgument still tells which one carries the result.
                 const bool isResult =
                     r.legacy ? position == r.returnArgument && position == 0 : position == 0;
                 (isResult ? r.outputs : r.inputs).push_back(p);
             });
    }

    // A package is kept as two texts, and its routines are not taken apart. A package without a
    // body gets an empty one.
    void readPackages() {
        each(QStringLiteral("select rdb$package_name, rdb$package_header_source, "
                            "rdb$package_body_source, rdb$owner_name, rdb$description "
                            "from rdb$packages where coalesce(rdb$system_flag, 0) = 0"),
             [&](FbQuery& q) {
                 SchemaPackage p;
                 p.name = name(q.value(0));
                 p.header = q.value(1).toString().trimmed();
                 p.body = q.value(2).toString().trimmed();
                 p.owner = name(q.value(3));
                 keep(m_s.packages, p, SchemaDescription::Owner::Package, QStringLiteral("PACKAGE"),
                      q.value(4));
             });
    }

    void readExceptions() {
        each(QStringLiteral("select rdb$exception_name, rdb$message, rdb$owner_name, "
                            "rdb$description from rdb$exceptions "
                            "where coalesce(rdb$system_flag, 0) = 0"),
             [&](FbQuery& q) {
                 // The message is neither trimmed nor cut, since blanks may belong to it. The
                 // values must follow the order of the struct's members.
                 SchemaException e{name(q.value(0)), q.value(1).toString(), name(q.value(2))};
                 keep(m_s.exceptions, e, SchemaDescription::Owner::Exception,
                      QStringLiteral("EXCEPTION"), q.value(3));
             });
    }

    void readGenerators() {
        each(QStringLiteral("select rdb$generator_name, rdb$initial_value, "
                            "rdb$generator_increment, rdb$owner_name, rdb$description "
                            "from rdb$generators where coalesce(rdb$system_flag, 0) = 0"),
             [&](FbQuery& q) {
                 // A missing increment counts as 1, the step a sequence has by default; without
                 // the test, null would read as 0.
                 SchemaGenerator g{name(q.value(0)), q.value(1).toInt64(),
                                   q.value(2).isNull() ? 1 : q.value(2).toInt(), name(q.value(3))};
                 keep(m_s.generators, g, SchemaDescription::Owner::Generator,
                      QStringLiteral("GENERATOR"), q.value(4));
             });
    }

    void readRoles() {
        each(QStringLiteral("select rdb$role_name, rdb$owner_name, rdb$description "
                            "from rdb$roles where coalesce(rdb$system_flag, 0) = 0"),
             [&](FbQuery& q) {
                 const QString n = name(q.value(0));
                 // For a role the owner is all there is to keep, so keep(), which files objects by
                 // their own name, does not fit and the description is stored separately.
                 m_s.roles[n] = name(q.value(1));
                 describeObject(SchemaDescription::Owner::Role, QStringLiteral("ROLE"), n,
                                q.value(2));
             });
    }

    // The owner of a granted object; empty when the object is not one of ours.
    std::optional<QString> ownerOf(int objectType, const QString& object) const {
        // Works for each map whose objects have an owner member, so the cases below differ only in
        // the map.
        auto find = [&](const auto& map) -> std::optional<QString> {
            auto it = map.find(object);
            if (it == map.end())
                return std::nullopt;
            return it->second.owner;
        };
        switch (objectType) {
        case 0:
        case 1:
            // Tables and views share one set of names, so both maps are searched whichever of the
            // two codes the grant carries.
            if (auto o = find(m_s.tables))
                return o;
            return find(m_s.views);
        case 5:
            return find(m_s.procedures);
        case 7:
            return find(m_s.exceptions);
        case 9:
            // The check comes first because at() throws for an unknown name. readFields() puts
            // each domain into both maps, so a name that passes is present in m_fields.
            if (!m_s.domains.count(object))
                return std::nullopt;
            return m_fields.at(object).owner;
        case 13: {
            auto it = m_s.roles.find(object);
            if (it == m_s.roles.end())
                return std::nullopt;
            return it->second;
        }
        case 14:
            return find(m_s.generators);
        case 15:
            return find(m_s.functions);
        case 18:
            return find(m_s.packages);
        // Grants on other types have no owner to be found, and readGrants() leaves them out.
        default:
            return std::nullopt;
        }
    }

    // Must come after all the steps that read objects: a grant on an object not yet read would be
    // taken for one of the engine's and dropped.
    void readGrants() {
        each(QStringLiteral("select rdb$user, rdb$user_type, rdb$privilege, rdb$grant_option, "
                            "rdb$relation_name, rdb$object_type, rdb$field_name "
                            "from rdb$user_privileges"),
             [&](FbQuery& q) {
                 SchemaGrant g;
                 g.grantee = name(q.value(0));
                 g.granteeType = q.value(1).toInt();
                 g.privilege = name(q.value(2));
                 g.grantOption = q.value(3).toInt();
                 g.object = name(q.value(4));
                 g.objectType = q.value(5).toInt();
                 g.field = name(q.value(6));
                 // For a table owned by APP, the user APP's own SELECT is dropped, since ownership
                 // alone gives it, but the same right for a role or another user is kept.
                 // Membership in a role, "M", is kept even for the role's owner. Grantee type 8 is
                 // a user.
                 const auto owner = ownerOf(g.objectType, g.object);
                 // The engine's own objects, and the rights an owner holds by owning.
                 if (!owner || (g.granteeType == 8 && g.grantee == *owner && g.privilege != u"M"))
                     return;
                 m_s.grants.push_back(g);
             });
        // std::unique removes only neighbours, so the sort must come first. Equal rows do occur:
        // the same right given by two grantors makes two rows, and the grantor is not read.
        std::sort(m_s.grants.begin(), m_s.grants.end());
        m_s.grants.erase(std::unique(m_s.grants.begin(), m_s.grants.end()), m_s.grants.end());
    }

    // Takes every row without a filter, so the engine's own objects can appear here, and in no set
    // order. The field name is empty when the dependency is on the object as a whole.
    void readDependencies() {
        each(QStringLiteral("select rdb$dependent_name, rdb$dependent_type, "
                            "rdb$depended_on_name, rdb$depended_on_type, rdb$field_name "
                            "from rdb$dependencies"),
             [&](FbQuery& q) {
                 m_s.dependencies.push_back({name(q.value(0)), q.value(1).toInt(), name(q.value(2)),
                                             q.value(3).toInt(), name(q.value(4))});
             });
    }

    // Members are built in the order of declaration, and the transaction is given the connection,
    // so m_conn stays ahead of it.
    FbConnection& m_conn;
    FbTransaction m_trans;
    const SchemaReader::Progress& m_progress;
    int m_done = 0;
    DbSchema m_s;
    // This map and the next are filled by readCharsets(); until then types come out without a
    // character set and collations without a name.
    std::map<int, QString> m_charsets;
    std::map<std::pair<int, int>, QString> m_collations;
    // Field rows by name, both domains and the unnamed types of single columns and parameters.
    std::map<QString, FieldRow> m_fields;
};

} // namespace

// A new Reading for each call, so nothing from an earlier read remains in the lookup maps.
DbSchema SchemaReader::read() {
    return Reading(m_conn, progress).run();
}

// Creates an empty database in a temporary folder, runs the script in it, reads the schema back
// with the same reader and drops the database again. The result thus has the form in which the
// engine itself stores things and can be compared with that of a live database.
DbSchema SchemaReader::readScript(const QString& scriptPath, const Progress& progress) {
    // Declared before the connection so that it is destroyed after it; the folder with the
    // database file must outlast the connection.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw FbError(
            QStringLiteral("Не удалось создать временную папку: %1").arg(dir.errorString()));
    FbConnectParams params;
    params.path = dir.filePath(QStringLiteral("reference.fdb"));
    params.user = QStringLiteral("SYSDBA");
    FbConnection::createDatabase(params, 8192, false);
    FbConnection conn;
    conn.open(params);
    DbSchema schema;
    try {
        {
            // The inner block ends the script and its transaction before the reader starts its
            // own, and before the database is dropped.
            FbTransaction trans(conn);
            FbScript script(conn, trans);
            // The two callbacks take their numbers in opposite order, so they are swapped here.
            // The caller sees two runs of progress: first the script's, then the reader's fifteen
            // steps.
            if (progress)
                script.progress = [&](int done, int total) { progress(total, done); };
            script.executeFile(scriptPath);
        }
        SchemaReader reader(conn);
        reader.progress = progress;
        schema = reader.read();
    } catch (...) {
        // A failure to drop the database is swallowed so that it cannot take the place of the
        // first error, which the throw below passes on.
        try {
            conn.dropDatabase();
        } catch (...) {
        }
        throw;
    }
    // Outside the try block: if dropping fails after a good read, the caller gets that error
    // instead of the schema, and no second attempt is made.
    conn.dropDatabase();
    return schema;
}
