/*
 * Holds the program's settings in globals and moves them to and from two places: the settings
 * store under "Consts" and the database table SPR_CONSTS. LoadConsts fills the globals, first from
 * the store and then, through GetConst, from the database. GetConst and SetConst take a kind
 * letter, which decides how a value is turned into text on writing and which column is read. Until
 * LoadConsts has run, the globals keep the zero and empty values they are defined with. A fiscal
 * hook has to be set before a load to be called by it.
 */
#include "shell/UConsts.h"

#include "shell/UTQConvert.h"
#include "shell/UTQOperDB.h"

#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "registry/SettingsStore.h"

bool ConvertExist = false;
QString ConvertPort;
int ConvertSpeed = 0;
int IdKassa = 0;
QList<int> ConverControlIds;

int TIME_ALARM = 0;
int TIME_STEP = 0;
int TIME_HOUR_START = 0;
int COLOR_ERROR = 0;
int COLOR_START = 0;
int COLOR_CONTINUE = 0;
int COLOR_SERVICE = 0;
int COLOR_LATE = 0;
int COLOR_JUST_START = 0;
int COLOR_END = 0;
int COLOR_OVERDUE = 0;
int MANAGE_TIME_ALARM = 0;
int MANAGE_TIME_BEFORE = 0;
int MANAGE_TIME_AFTER = 0;
bool EXP_SHOW_COMMENT = false;
int CASH_SYMA_LIMIT = 0;

namespace {

const QString kConsts = QStringLiteral("Consts");

// A static inside the function is built on first use, so the hook can be set before this file's
// own globals are initialised.
std::function<void(int)>& fiscalHook() {
    static std::function<void(int)> hook;
    return hook;
}

// Runs before any query. It also lets the default branches of the switches on the kind stand for
// 'S' alone.
void requireKind(QChar kind) {
    if (kind != u'D' && kind != u'F' && kind != u'I' && kind != u'S')
        throw FbError(QStringLiteral("Неизвестный вид значения настройки: '%1'").arg(kind));
}

// The variant's text as the settings dialog would hand it over.
QString textOf(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    return v.toString();
}

// Parses the value and formats it again, so that the stored text has one form for each kind. For
// 'I', " 12 " becomes "12" and "abc" becomes "0"; for 'D', "05.03.24" becomes "05.03.2024" and a
// text that is no date becomes empty.
QString canonicalText(const QVariant& value, QChar kind) {
    switch (kind.unicode()) {
    case 'D':
        // A date is taken as it is; its text in another form than dd.mm.yy would read as no date.
        if (value.typeId() == QMetaType::QDate)
            return DateToStrDMY(value.toDate());
        if (value.typeId() == QMetaType::QDateTime)
            return DateToStrDMY(value.toDateTime());
        return DateToStrDMY(StrToDateDMY(textOf(value)));
    case 'F':
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return FloatToStrDot(value.toDouble());
        return FloatToStrDot(StrToFloatDot(textOf(value)));
    case 'I':
        return IntToStrSafe(StrToIntSafe(textOf(value)));
    default:
        return textOf(value);
    }
}

// GetConst gives 0 for a missing row and for unreadable text, so a stored 0 cannot be told from
// either and takes the default as well.
int colorOr(int value, int dflt) {
    return value == 0 ? dflt : value;
}

} // namespace

int ReadConstsInt(const QString& name, int defaultValue) {
    return SettingsStore::readInt(kConsts, name, defaultValue);
}

void WriteConstsInt(const QString& name, int value) {
    SettingsStore::writeInt(kConsts, name, value);
}

QString ReadConstsStr(const QString& name, const QString& defaultValue) {
    return SettingsStore::readString(kConsts, name, defaultValue);
}

void WriteConstsStr(const QString& name, const QString& value) {
    SettingsStore::writeString(kConsts, name, value);
}

QString ReadRegStr(const QString& subKey, const QString& name, const QString& defaultValue) {
    return SettingsStore::readString(subKey, name, defaultValue);
}

void WriteRegStr(const QString& subKey, const QString& name, const QString& value) {
    SettingsStore::writeString(subKey, name, value);
}

QVariant GetConst(const QString& name, QChar kind, FbConnection* conn) {
    requireKind(kind);
    FbQuery q(conn ? *conn : MainBasa(),
              QStringLiteral("select first 1 * from SPR_CONSTS where CONST_NAME = :name"));
    // SetConst stores names in upper case, so the caller's spelling does not matter here.
    q.setParam(QStringLiteral("name"), name.toUpper());
    q.exec();
    // Without a row the result is an empty string for 'S' and the integer 0 for the other kinds.
    if (!q.next())
        return kind == u'S' ? QVariant(QString()) : QVariant(0);
    switch (kind.unicode()) {
    case 'D': {
        // A row with no usable date reads as today at midnight.
        QDateTime d = q.value(QStringLiteral("D_VALUE")).toDateTime();
        if (!d.isValid() || d.date() == QDate(1899, 12, 30)) // empty: the date 0
            return QDateTime(QDate::currentDate(), QTime(0, 0));
        return d;
    }
    case 'F':
        return q.value(QStringLiteral("F_VALUE")).toDouble();
    case 'I':
        // Read from the text column that SetConst writes; text that is no whole number gives 0.
        return StrToIntSafe(q.value(QStringLiteral("CONST_VALUE")).toString());
    default:
        return q.value(QStringLiteral("S_VALUE")).toString();
    }
}

void SetConst(const QString& name, const QVariant& value, QChar kind, FbConnection* conn) {
    requireKind(kind);
    FbConnection& c = conn ? *conn : MainBasa();
    const QString key = name.toUpper();
    FbQuery find(c, QStringLiteral("select first 1 * from SPR_CONSTS where CONST_NAME = :name"));
    find.setParam(QStringLiteral("name"), key);
    find.exec();
    const bool exists = find.next();
    // Only the existence of the row matters, so the cursor is closed before the same table is
    // written.
    find.close();

    // The update names CONST_NAME twice, and both places take the one value set below.
    FbQuery q(c, exists
                     ? QStringLiteral("update SPR_CONSTS set CONST_NAME = :CONST_NAME, "
                                      "CONST_VALUE = :CONST_VALUE where CONST_NAME = :CONST_NAME")
                     : QStringLiteral("insert into SPR_CONSTS (CONST_NAME,CONST_VALUE) "
                                      "values (:CONST_NAME,:CONST_VALUE)"));
    q.setParam(QStringLiteral("CONST_NAME"), key);
    q.setParam(QStringLiteral("CONST_VALUE"), canonicalText(value, kind));
    q.exec();
}

// Keeps the order and any duplicates, and drops parts that are not positive numbers: "3;;x;7;"
// gives 3 and 7.
QList<int> ParseConverControls(const QString& text) {
    QList<int> ids;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        int id = StrToIntSafe(part);
        if (id > 0)
            ids.append(id);
    }
    return ids;
}

void LoadConsts(FbConnection* conn) {
    // The values from the store come first, so they are set even if a database read below throws.
    ConvertExist = ReadConstsInt(QStringLiteral("ConvertExist"), 0) == 1;
    ConvertPort = ReadConstsStr(QStringLiteral("ConvertPort"), {});
    ConvertSpeed = ReadConstsInt(QStringLiteral("ConvertSpeed"), kDefaultConvertSpeed);

    IdKassa = ReadConstsInt(QStringLiteral("IdKassa"), 0);
    // The hook gets the new IdKassa before anything is read from the database.
    if (fiscalHook())
        fiscalHook()(IdKassa);

    ConverControlIds = ParseConverControls(ReadConstsStr(QStringLiteral("ConverControls"), {}));

    // Gives 0 for a missing row; the replacements below build on that.
    auto readI = [conn](const char* name) {
        return GetConst(QString::fromLatin1(name), u'I', conn).toInt();
    };
    TIME_ALARM = readI("TIME_ALARM");
    TIME_STEP = readI("TIME_STEP");
    if (TIME_STEP == 0)
        TIME_STEP = kDefaultTimeStep;
    TIME_HOUR_START = readI("TIME_HOUR_START");
    COLOR_ERROR = colorOr(readI("COLOR_ERROR"), kDefaultColorError);
    COLOR_START = colorOr(readI("COLOR_START"), kDefaultColorStart);
    COLOR_CONTINUE = colorOr(readI("COLOR_CONTINUE"), kDefaultColorContinue);
    COLOR_SERVICE = colorOr(readI("COLOR_SERVICE"), kDefaultColorService);
    COLOR_LATE = colorOr(readI("COLOR_LATE"), kDefaultColorLate);
    COLOR_JUST_START = colorOr(readI("COLOR_JUST_START"), kDefaultColorJustStart);
    COLOR_END = colorOr(readI("COLOR_END"), kDefaultColorEnd);
    COLOR_OVERDUE = colorOr(readI("COLOR_OVERDUE"), kDefaultColorOverdue);
    MANAGE_TIME_ALARM = readI("MANAGE_TIME_ALARM");
    MANAGE_TIME_BEFORE = readI("MANAGE_TIME_BEFORE");
    MANAGE_TIME_AFTER = readI("MANAGE_TIME_AFTER");
    // Any value but 1 is false, a missing row included.
    EXP_SHOW_COMMENT = readI("EXP_SHOW_COMMENT") == 1;
    CASH_SYMA_LIMIT = readI("CASH_SYMA_LIMIT");
    // Negative limits are replaced as well, unlike TIME_STEP, where only 0 is.
    if (CASH_SYMA_LIMIT <= 0)
        CASH_SYMA_LIMIT = kDefaultCashSymaLimit;
}

// Does not call the hook with the present IdKassa; the next LoadConsts does. An empty function
// removes the hook.
void SetFiscalKassaHook(std::function<void(int idKassa)> hook) {
    fiscalHook() = std::move(hook);
}
