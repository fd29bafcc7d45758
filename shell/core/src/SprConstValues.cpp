/*
 * Gathers the settings into one TSprConstValues and writes such a set back. Loading copies the
 * globals already in memory and reads only the table style from the settings store. Writing splits
 * the values between the settings store and the database table behind SetConst. It leaves the
 * globals as they are, so they show the new values only once something sets them, as LoadConsts
 * does.
 */
#include "shell/SprConstValues.h"

#include "fb/FbConnection.h"
#include "registry/SettingsStore.h"
#include "shell/UTQOperDB.h"

#include <utility>

namespace {

const QString kStyleKey = QStringLiteral("Forms/default");

} // namespace

TSprConstValues LoadedSprConstValues(const TTableStyleValues& unstored) {
    TSprConstValues v;
    v.ConvertExist = ConvertExist;
    v.ConvertPort = ConvertPort;
    v.ConvertSpeed = ConvertSpeed;
    v.IdKassa = IdKassa;
    v.ConverControls = ConverControlIds;
    v.TIME_ALARM = TIME_ALARM;
    v.TIME_STEP = TIME_STEP;
    v.TIME_HOUR_START = TIME_HOUR_START;
    v.COLOR_ERROR = COLOR_ERROR;
    v.COLOR_START = COLOR_START;
    v.COLOR_CONTINUE = COLOR_CONTINUE;
    v.COLOR_SERVICE = COLOR_SERVICE;
    v.COLOR_LATE = COLOR_LATE;
    v.COLOR_JUST_START = COLOR_JUST_START;
    v.COLOR_END = COLOR_END;
    v.COLOR_OVERDUE = COLOR_OVERDUE;
    v.MANAGE_TIME_ALARM = MANAGE_TIME_ALARM;
    v.MANAGE_TIME_BEFORE = MANAGE_TIME_BEFORE;
    v.MANAGE_TIME_AFTER = MANAGE_TIME_AFTER;
    v.EXP_SHOW_COMMENT = EXP_SHOW_COMMENT;
    v.CASH_SYMA_LIMIT = CASH_SYMA_LIMIT;

    // The caller's style supplies the defaults: a field with no stored value keeps what it had
    // here.
    v.style = unstored;
    TTableStyleValues& s = v.style;
    // The pointers lead into v.style, so the loop below reads each default from its field and puts
    // the result back in place.
    const std::pair<const char*, int*> numbers[] = {{"table_color_event", &s.table_color_event},
                                                    {"table_color_odd", &s.table_color_odd},
                                                    {"table_color_select", &s.table_color_select},
                                                    {"table_font_size", &s.table_font_size}};
    for (const auto& [name, value] : numbers)
        *value = SettingsStore::readInt(kStyleKey, QString::fromLatin1(name), *value);
    s.table_font_name =
        SettingsStore::readString(kStyleKey, QStringLiteral("table_font_name"), s.table_font_name);
    return v;
}

void WriteSprConstValues(const TSprConstValues& v, FbConnection* conn) {
    // Stored as 1 or 0, because LoadConsts takes exactly 1 as true.
    WriteConstsInt(QStringLiteral("ConvertExist"), v.ConvertExist ? 1 : 0);
    WriteConstsStr(QStringLiteral("ConvertPort"), v.ConvertPort.trimmed());
    WriteConstsInt(QStringLiteral("ConvertSpeed"), v.ConvertSpeed);
    WriteConstsInt(QStringLiteral("IdKassa"), v.IdKassa);
    QString controls;
    // Each id is followed by a semicolon, so 3 and 7 give "3;7;". ParseConverControls skips the
    // empty part after the last one.
    for (int id : v.ConverControls)
        controls += QString::number(id) + u';';
    WriteConstsStr(QStringLiteral("ConverControls"), controls);

    // A null connection means the main one, and MainBasa throws when none is set.
    FbConnection& c = conn ? *conn : MainBasa();
    // Spans all the SetConst calls below and is released only after the last has succeeded; an
    // exception from one of them leaves before the release. The settings store writes are no part
    // of it.
    FbSavepoint savepoint(c.defaultTransaction(), QStringLiteral("SPR_CONST_DIALOG"));
    const std::pair<const char*, int> shared[] = {
        {"TIME_ALARM", v.TIME_ALARM},
        {"TIME_STEP", v.TIME_STEP},
        {"TIME_HOUR_START", v.TIME_HOUR_START},
        {"COLOR_ERROR", v.COLOR_ERROR},
        {"COLOR_START", v.COLOR_START},
        {"COLOR_CONTINUE", v.COLOR_CONTINUE},
        {"COLOR_SERVICE", v.COLOR_SERVICE},
        {"COLOR_LATE", v.COLOR_LATE},
        {"COLOR_JUST_START", v.COLOR_JUST_START},
        {"COLOR_END", v.COLOR_END},
        {"COLOR_OVERDUE", v.COLOR_OVERDUE},
        {"MANAGE_TIME_ALARM", v.MANAGE_TIME_ALARM},
        {"MANAGE_TIME_BEFORE", v.MANAGE_TIME_BEFORE},
        {"MANAGE_TIME_AFTER", v.MANAGE_TIME_AFTER},
        {"CASH_SYMA_LIMIT", v.CASH_SYMA_LIMIT},
    };
    // The connection is passed on explicitly, so the rows go through the one that holds the
    // savepoint.
    for (const auto& [name, value] : shared)
        SetConst(QString::fromLatin1(name), value, u'I', &c);

    const TTableStyleValues& s = v.style;
    SettingsStore::writeInt(kStyleKey, QStringLiteral("table_color_event"), s.table_color_event);
    SettingsStore::writeInt(kStyleKey, QStringLiteral("table_color_odd"), s.table_color_odd);
    SettingsStore::writeInt(kStyleKey, QStringLiteral("table_color_select"), s.table_color_select);
    SettingsStore::writeString(kStyleKey, QStringLiteral("table_font_name"), s.table_font_name);
    SettingsStore::writeInt(kStyleKey, QStringLiteral("table_font_size"), s.table_font_size);

    SetConst(QStringLiteral("EXP_SHOW_COMMENT"), v.EXP_SHOW_COMMENT ? 1 : 0, u'I', &c);
    savepoint.release();
}

void ResetFormSettings() {
    // The table style is kept under this name too, since kStyleKey is a path that starts with it.
    SettingsStore::remove(QString(), QStringLiteral("Forms"));
}
