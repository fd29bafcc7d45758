#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

class FbConnection;

// The user action log: one row of LOG_USER_MONITOR per action that matters for the centre's
// accounting. The program writes the event code, the object and its part with their texts and a
// comment; the database stamps the day, the moment and the user. A row waits for the caller's
// next commit, so it becomes permanent together with the action it records.
//
// Every function works on the given connection or, when null, on the program's one, in its
// default (shared) transaction. Database errors are thrown as FbError.

// Column widths of the texts: longer texts are cut to them, so that a long name or comment
// never makes the action it records fail.
inline constexpr int kUserLogKommentChars = 1000;
inline constexpr int kUserLogNameChars = 250;

// Inserts one row with ID_REG from GEN_ID_REG; nothing is committed here.
void WriteUserLog(int vid, int id_obj_zag, int id_obj_cnt, const QString& komment,
                  const QString& obj_zag_name, const QString& obj_cnt_name,
                  FbConnection* conn = nullptr);
// The same with both texts empty.
void WriteUserLogShort(int vid, int id_obj_zag, int id_obj_cnt, const QString& komment,
                       FbConnection* conn = nullptr);

// The text that describes an object in the log. Kind 1 is a sale:
// "Продажа № 15 от 01.03.2025 на сумму 1500,00, долг 250,50" (the short date and the decimal
// separator of the user's locale, no group separators); a sale that does not exist and any other
// kind give an empty text.
inline constexpr int kUserLogObjSale = 1;
QString GetUserLogObjText(int kind, int id, FbConnection* conn = nullptr);

// The event codes with their texts, in the order the journal lists them.
using TUserLogKinds = std::vector<std::pair<int, QString>>;
// Replaces the items by the event codes and their texts.
void FillUserLogKinds(TUserLogKinds& items);
// An event code's category: its thousands digit.
inline int UserLogCategory(int vid) {
    return vid / 1000;
}
// The text of a category; a category outside the table shows its number.
QString UserLogCategoryText(int category);

// --- The journal for one object ---

// What the journal shows of one object: event codes (written into the condition as numbers), an
// optional range of codes and the object ids (0 for none), the last two bound as parameters.
struct TRegMonitorFilter {
    QList<int> codes;
    QString caption;  // the journal's information label
    int rowId = 0;    // id of a document row
    int headerId = 0; // id of a header object
    // Codes from vidFrom to vidTo, both included; none while both are 0. A range also shows
    // the codes that a later version adds to the category.
    int vidFrom = 0;
    int vidTo = 0;
    bool hasVidRange() const { return vidFrom != 0 || vidTo != 0; }
};

struct TRegMonitorCondition {
    QString sql;                    // appended to the journal's "where" line
    QMap<QString, QVariant> params; // named parameters that sql uses
};

// " and l.vid in (c1,c2,...)" when there are codes, " and l.vid between :VID_FROM and :VID_TO"
// when there is a range, then " and id_obj_zag = :ID_OBJ_ZAG" when headerId > 0 and
// " and id_obj_cnt = :ID_OBJ_CNT" when rowId > 0. Neither codes nor a range give a condition
// that no row meets.
TRegMonitorCondition RegMonitorCondition(const TRegMonitorFilter& filter);
