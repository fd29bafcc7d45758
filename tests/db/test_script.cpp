/*
 * Checks the database scripts in three ways: the script runner creates the expected tables,
 * generators, version and primary keys; isql, given the same scripts, produces the same result;
 * and the demo rows cover the listed situations. The isql comparison turns a database into a list
 * of text lines with describe() and compares two such lists. The runner's side of it is the shared
 * basaDb(), so it relies on no earlier test having changed rows or drawn generator values there.
 */
#include "BasaDb.h"

#include "fb/FbConnection.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Kept in alphabetical order, because the first test compares it as a whole with a query sorted by
// name. A new table goes in at its sorted place. The size, 29 now, is also the expected number of
// primary keys, and describe() counts the rows of the tables named here.
const QStringList kTables = {
    "DOC_EXP",    "DOC_EXP_CNT", "DOC_EXP_PLAT",     "DOC_EXP_POWER",  "DOC_EXP_TIMES", "DOC_KASSA",
    "KEYS_KASSA", "KEYS_PRED",   "KEYS_PRICE",       "KEYS_PRICE_CNT", "KEYS_SOTR",     "KEYS_STAT",
    "KEYS_TOV",   "KEYS_ZAL",    "LOG_USER_MONITOR", "REG_KASSA_MOVE", "SPR_CONSTS",    "SPR_EQUIP",
    "SPR_KASSA",  "SPR_PRED",    "SPR_PRICE_CNT",    "SPR_PRICE_ZAG",  "SPR_REP_FORMS", "SPR_SMENA",
    "SPR_SOTR",   "SPR_STAT",    "SPR_TOV",          "SPR_ZAL",        "SYS_BASA"};

// Reads the first column of a select as text, in the order the query gives. Names in the system
// tables are padded with blanks, hence the trimming.
QStringList column(FbConnection& c, const QString& sql) {
    QStringList out;
    for (const Row& r : selectRows(c, sql))
        out << r.at(0).toString().trimmed();
    return out;
}

// Everything the structure upgrade compares, one line per object, in a stable order; and the
// number of rows of every table, so that the demo data is compared as well.
QStringList describe(FbConnection& c) {
    // The lists are compared element by element, so the sections keep a fixed order and their
    // queries sort their rows.
    QStringList d;
    // In SQL a null operand makes the whole concatenation null, so coalesce keeps the line when,
    // say, a number column has no character length. The type comes from the joined rdb$fields row,
    // and the source name stays out of the line because Firebird generates one for a column
    // declared without a domain. A nullable NUMERIC(15,2) at position 3 ends in
    // "16,1,15,-2,0,stored,0,3".
    d << column(c, "select trim(rf.rdb$relation_name) || '.' || trim(rf.rdb$field_name) || ' ' || "
                   "f.rdb$field_type || ',' || coalesce(f.rdb$field_sub_type, 0) || ',' || "
                   "coalesce(f.rdb$field_precision, 0) || ',' || coalesce(f.rdb$field_scale, 0) || "
                   "',' || coalesce(f.rdb$character_length, 0) || ',' || "
                   "iif(f.rdb$computed_blr is null, 'stored', 'computed') || ',' || "
                   "coalesce(rf.rdb$null_flag, 0) || ',' || rf.rdb$field_position "
                   "from rdb$relation_fields rf "
                   "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                   "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
                   "where coalesce(r.rdb$system_flag, 0) = 0 order by 1");
    // Indexes that Firebird makes for unnamed constraints get numbered names, so they match only
    // if both runs create such constraints in the same order.
    d << column(c, "select trim(i.rdb$index_name) || ' ' || trim(i.rdb$relation_name) || ' ' || "
                   "coalesce(i.rdb$unique_flag, 0) || ' ' || "
                   "(select list(trim(s.rdb$field_name), ',') from rdb$index_segments s "
                   "  where s.rdb$index_name = i.rdb$index_name) "
                   "from rdb$indices i where coalesce(i.rdb$system_flag, 0) = 0 order by 1");
    // The inactive flag is part of the line, so a trigger that one run leaves switched off shows
    // as a difference.
    d << column(c, "select trim(rdb$trigger_name) || ' ' || trim(rdb$relation_name) || ' ' || "
                   "rdb$trigger_type || ' ' || coalesce(rdb$trigger_inactive, 0) "
                   "from rdb$triggers where coalesce(rdb$system_flag, 0) = 0 order by 1");
    d << column(c, "select trim(rdb$procedure_name) from rdb$procedures "
                   "where coalesce(rdb$system_flag, 0) = 0 order by 1");
    d << column(c, "select trim(rdb$exception_name) || ' ' || rdb$message from rdb$exceptions "
                   "where coalesce(rdb$system_flag, 0) = 0 order by 1");
    // A step of 0 reads the generator without advancing it; any other step would change the
    // database being described, and generator changes are not undone by a rollback.
    for (const QString& g : column(c, "select trim(rdb$generator_name) from rdb$generators "
                                      "where coalesce(rdb$system_flag, 0) = 0 order by 1"))
        d << g + " = " + selectOne(c, "select gen_id(" + g + ", 0) from rdb$database").toString();
    for (const QString& t : kTables)
        d << t + " rows " + selectOne(c, "select count(*) from " + t).toString();
    // Texts as stored: both ways of running the scripts must read them as UTF8.
    d << column(c, "select name || ' ' || coalesce(full_name, '') || ' ' || law from spr_sotr "
                   "order by id_sotr");
    // Sorted by key, since without an order the server may return equal data in a different
    // sequence.
    d << column(c, "select name from spr_zal order by id_zal");
    d << column(c, "select komment from spr_price_cnt order by id_price, id_str");
    return d;
}

// Runs one script through isql against an existing database and returns what went wrong as text;
// an empty string means success.
QString runIsql(const QString& isql, const QString& script, const QString& database) {
    QProcess p;
    p.start(isql, {"-q", "-user", "SYSDBA", "-i", script, database});
    // The limit is two minutes. A program that could not be started ends up here too, because
    // waitForFinished also returns false then. Leaving the function destroys the QProcess, which
    // kills an isql that is still running.
    if (!p.waitForFinished(120000))
        return QStringLiteral("isql did not finish");
    // isql goes on after a failed statement unless told to bail out, so its error output counts as
    // a failure even when the exit code is 0.
    QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    // The code is appended to the messages, not put in their place. A silent exit with code 1
    // still gives a non-empty result, " (exit code 1)".
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        err += QStringLiteral(" (exit code %1)").arg(p.exitCode());
    return err;
}

} // namespace

// Whole lists are compared, so an unexpected table or generator fails the test just as a missing
// one does. A table can have at most one primary key, so a count equal to the number of tables
// means that none lacks one.
TEST(BasaScript, RunnerBuildsEveryTableGeneratorAndTheProgramVersion) {
    FbConnection& c = basaDb().conn();
    EXPECT_EQ(column(c, "select trim(rdb$relation_name) from rdb$relations "
                        "where coalesce(rdb$system_flag, 0) = 0 order by 1"),
              kTables);
    EXPECT_EQ(column(c, "select trim(rdb$generator_name) from rdb$generators "
                        "where coalesce(rdb$system_flag, 0) = 0 order by 1"),
              QStringList({"GEN_ID_DOC", "GEN_ID_REG", "GEN_ID_SMENA", "GEN_VER"}));
    // The structure version is what the program compares with its own at every connection.
    EXPECT_EQ(selectOne(c, "select gen_id(gen_ver, 0) from rdb$database").toInt64(),
              int64_t(BRINDOVA_VERSION_NUMBER));
    // Every primary key the lists update and delete by.
    EXPECT_EQ(selectOne(c, "select count(*) from rdb$relation_constraints "
                           "where rdb$constraint_type = 'PRIMARY KEY' "
                           "and rdb$relation_name not starting with 'RDB$' "
                           "and rdb$relation_name not starting with 'MON$' "
                           "and rdb$relation_name not starting with 'SEC$'")
                  .toInt(),
              kTables.size());
}

TEST(BasaScript, IsqlBuildsTheSameStructureAndData) {
    // Searches the PATH and returns an empty string when nothing is found. The ASSERT then ends
    // the test, since the remaining steps need the program.
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    ASSERT_FALSE(isql.isEmpty()) << "isql-fb not found (Debian package firebird3.0-utils)";
    // Removes the directory and the database file in it when the test ends, also after a failed
    // assertion.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FbConnectParams params{dir.filePath("isql.fdb"), "SYSDBA", "masterkey", {}};
    // isql is started with the path of a database to connect to, so an empty one has to exist
    // first.
    FbConnection::createDatabase(params);

    // Structure first, then the demo rows that go into it. A null and an empty QString compare
    // equal, so a clean run matches QString(), and on failure gtest prints the isql messages.
    EXPECT_EQ(runIsql(isql, dbScriptPath("basa.sql"), params.path), QString());
    EXPECT_EQ(runIsql(isql, dbScriptPath("demo.sql"), params.path), QString());

    FbConnection byIsql;
    // Opened after both isql runs have ended, so it reads what they committed.
    byIsql.open(params);
    const QStringList expected = describe(basaDb().conn());
    const QStringList actual = describe(byIsql);
    // Closed while the temporary directory still exists, so that the file is no longer in use when
    // it is removed.
    byIsql.close();
    // Two descriptions that both came out nearly empty would also be equal; the lower bound shows
    // that the catalogue queries really returned the structure.
    EXPECT_GT(expected.size(), 200);
    EXPECT_EQ(actual, expected);
}

// What a demo database must offer to try the program: each line is a count that must come out
// as given.
TEST(DemoData, OffersWhatTryingTheProgramNeeds) {
    struct Case {
        // Printed when the count is wrong, so it should say which situation the demo data lacks.
        const char* what;
        // Must return one number in its first column. The comparison of spans uses "is distinct
        // from" because a sale without periods has null on both sides, which has to count as
        // agreement. In the comparison of totals, sum(syma * vid) subtracts returns, whose vid is
        // -1: 1500 paid and 200 returned give 1300.
        const char* sql;
        // Some counts depend on each other. The 9 cash movements are 6 live payments, 1 return,
        // and 2 for the deleted payment, its own movement and the cancellation. Adding a payment
        // to the demo data therefore changes more than one line.
        int expected;
    };
    // Where the exact number does not matter, sign(count(*)) turns any positive count into 1, so
    // 12 matching rows and 1 both pass. Rules that must hold throughout are written the other way
    // round: the query counts the offending rows and expects 0.
    const Case cases[] = {
        {"administrator with every right and an empty password",
         "select count(*) from spr_sotr where name = 'Администратор' "
         "and law = lpad('', 100, '1') and coalesce(pass, '') = ''",
         1},
        {"cashier: 100 rights, no users, settings, backups or price editing, sales and cash "
         "allowed, empty password",
         "select count(*) from spr_sotr where name = 'Кассир' and char_length(law) = 100 "
         "and substring(law from 1 for 2) = '00' and substring(law from 12 for 1) = '0' "
         "and substring(law from 21 for 3) = '000' and substring(law from 19 for 2) = '11' "
         "and substring(law from 26 for 1) = '1' and coalesce(pass, '') = ''",
         1},
        {"controllers at bus addresses 1, 2 and 3",
         "select count(distinct address) from spr_equip where address in (1, 2, 3)", 3},
        {"halls that name a controller name an existing one",
         "select count(*) from spr_zal z where z.id_equip > 0 "
         "and not exists (select 1 from spr_equip e where e.id_equip = z.id_equip)",
         0},
        {"sub-halls under a hall with a controller",
         "select count(*) from spr_zal s join spr_zal p on p.id_zal = s.id_upper "
         "where p.id_equip > 0",
         2},
        {"every hall has a cleaning time", "select count(*) from spr_zal where time_service <= 0",
         0},
        {"one price list valid today",
         "select count(*) from spr_price_zag "
         "where current_date between date_beg and date_end",
         1},
        {"hourly tariffs of today's list",
         "select sign(count(*)) from spr_price_cnt c join spr_price_zag z on z.id_price = "
         "c.id_price "
         "where current_date between z.date_beg and z.date_end and c.time_use_unit = 0",
         1},
        {"whole-period tariff with a length window",
         "select count(*) from spr_price_cnt where time_use_unit = 2 "
         "and time_use_cnt_min > 0 and time_use_cnt_max > 0",
         1},
        {"weekday tariff (Monday to Friday)",
         "select count(*) from spr_price_cnt where filter_days_week = 31", 1},
        {"night tariff (from 20 to 24 o'clock)",
         "select count(*) from spr_price_cnt where filter_hour_beg = 20 and filter_hour_end = 24",
         1},
        {"service-period tariff", "select count(*) from spr_price_cnt where reserv_vid = 4", 1},
        {"tariff per client with a minimum",
         "select count(*) from spr_price_cnt where on_people = 1 and min_cnt_people > 1", 1},
        {"goods and services offered in sales",
         "select count(distinct vid) from spr_tov where is_hide = 0 and vid in (0, 1) "
         "and zena_exp > 0",
         2},
        {"cash desks of a fiscal register kind",
         "select sign(count(*)) from spr_kassa where is_kkm between 1 and 8 "
         "or is_kkm between 100 and 104",
         1},
        {"income and expense items", "select count(distinct vid) from spr_stat", 2},
        {"the first shift, opened by the administrator",
         "select count(*) from spr_smena where id_smena = 1 and gen_id(gen_id_smena, 0) >= 1 "
         "and sotr_name = 'Администратор' and id_sotr = 1 and datetime_beg is not null",
         1},
        {"the planner step among the shared settings",
         "select count(*) from spr_consts where const_name = 'TIME_STEP' and const_value = '30'",
         1},
        // A day of sales on the day the database is made.
        {"sales of the demo day", "select count(*) from doc_exp where docdate = current_date", 8},
        {"planned, not started",
         "select count(*) from doc_exp where docdate = current_date and is_del = 0 "
         "and datetime_beg is not null and datetime_beg_fact is null",
         3},
        {"one running visit, in a hall without a controller, its times on the demo day",
         "select count(*) from doc_exp d join spr_zal z on z.id_zal = d.id_zal "
         "where d.datetime_beg_fact is not null and d.datetime_end_fact is null and d.is_del = 0 "
         "and z.id_equip = 0 and cast(d.datetime_beg as date) = current_date "
         "and cast(d.datetime_beg_fact as date) = current_date",
         1},
        {"no running visit in a hall with a controller",
         "select count(*) from doc_exp d join spr_zal z on z.id_zal = d.id_zal "
         "where d.datetime_beg_fact is not null and d.datetime_end_fact is null and z.id_equip > 0",
         0},
        {"finished visits, one of them paid and one in debt",
         "select count(*) from doc_exp where docdate = current_date and datetime_end_fact is not "
         "null and (syma_dolg = 0 or syma_dolg > 0) and syma > 0",
         2},
        {"a finished sale in debt",
         "select count(*) from doc_exp where datetime_end_fact is not null and syma_dolg > 0", 1},
        {"one deleted sale", "select count(*) from doc_exp where is_del = 1", 1},
        {"one sale over midnight",
         "select count(*) from doc_exp where cast(datetime_beg as date) = current_date "
         "and cast(datetime_end as date) > current_date",
         1},
        {"a sale in a hall with sub-halls",
         "select sign(count(*)) from doc_exp d where exists "
         "(select 1 from spr_zal s where s.id_upper = d.id_zal and d.id_zal > 0)",
         1},
        {"a sale without a period", "select count(*) from doc_exp where datetime_beg is null", 1},
        {"extension periods, stored without a shift",
         "select count(*) from doc_exp_times where vid = 2 and id_smena is null", 2},
        {"goods lines", "select sign(count(*)) from doc_exp_cnt", 1},
        {"live payments", "select count(*) from doc_exp_plat where vid = 1 and is_del = 0", 6},
        {"the return", "select count(*) from doc_exp_plat where vid = -1", 1},
        {"the payment marked deleted", "select count(*) from doc_exp_plat where is_del = 1", 1},
        {"a cash movement for every payment and return, and a cancellation for the deleted one",
         "select count(*) from reg_kassa_move where vid = 1", 9},
        {"the sales' totals agree with their lines and payments",
         "select count(*) from doc_exp d where d.syma <> "
         "coalesce((select sum(syma) from doc_exp_times t where t.id_doc = d.id_doc), 0) + "
         "coalesce((select sum(syma) from doc_exp_cnt c where c.id_doc = d.id_doc), 0) "
         "or d.syma_plat <> coalesce((select sum(syma * vid) from doc_exp_plat p "
         "where p.id_doc = d.id_doc and p.is_del = 0), 0)",
         0},
        {"the spans agree with the periods",
         "select count(*) from doc_exp d where d.datetime_beg is distinct from "
         "(select min(time_beg) from doc_exp_times t where t.id_doc = d.id_doc) "
         "or d.datetime_end is distinct from "
         "(select max(time_end) from doc_exp_times t where t.id_doc = d.id_doc)",
         0},
        {"sold by the cashier in the first shift",
         "select count(*) from doc_exp where user_create = 'Кассир' and id_smena = 1", 8},
    };
    // Cases that use current_date need the database to have been built on the same day, so a run
    // that crosses midnight can fail them.
    FbConnection& c = basaDb().conn();
    // EXPECT lets the loop go on after a wrong count, so one run reports the mismatches together.
    // The SQL holds Cyrillic literals, hence the explicit UTF-8 conversion.
    for (const Case& k : cases)
        EXPECT_EQ(selectOne(c, QString::fromUtf8(k.sql)).toInt(), k.expected) << k.what;
}
