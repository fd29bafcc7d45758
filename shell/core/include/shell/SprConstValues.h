#pragma once

#include "shell/UConsts.h"

#include <QList>
#include <QString>

class FbConnection;

// The table style of every grid as the settings dialog edits it (group "Forms/default"):
// colours 0x00BBGGRR, an empty font name and a size of 0 leaving the grids' own font.
struct TTableStyleValues {
    int table_color_event = 0xF0FBFF;
    int table_color_odd = 0xFFFFFF;
    int table_color_select = 0x9C6C14;
    QString table_font_name;
    int table_font_size = 0;
};

// What the settings dialog edits: this workstation's devices, the table style and the settings
// shared by every workstation, each under the name it is stored by.
struct TSprConstValues {
    // Group "Consts"
    bool ConvertExist = false;
    QString ConvertPort;
    int ConvertSpeed = kDefaultConvertSpeed;
    int IdKassa = 0;
    QList<int> ConverControls; // in the order of the controller list
    // SPR_CONSTS, kind I
    int TIME_ALARM = 0;
    int TIME_STEP = kDefaultTimeStep;
    int TIME_HOUR_START = 0;
    int COLOR_ERROR = kDefaultColorError;
    int COLOR_START = kDefaultColorStart;
    int COLOR_CONTINUE = kDefaultColorContinue;
    int COLOR_SERVICE = kDefaultColorService;
    int COLOR_LATE = kDefaultColorLate;
    int COLOR_JUST_START = kDefaultColorJustStart;
    int COLOR_END = kDefaultColorEnd;
    int COLOR_OVERDUE = kDefaultColorOverdue;
    int MANAGE_TIME_ALARM = 0;
    int MANAGE_TIME_BEFORE = 0;
    int MANAGE_TIME_AFTER = 0;
    bool EXP_SHOW_COMMENT = false;
    int CASH_SYMA_LIMIT = kDefaultCashSymaLimit;
    // Group "Forms/default"
    TTableStyleValues style;
};

// The program-wide values as LoadConsts left them (not read again); the table style's values
// present under "Forms/default" over the given ones, which stand for what is not stored.
TSprConstValues LoadedSprConstValues(const TTableStyleValues& unstored = {});

// Writes every value, in this order: the devices ("Consts"), the controllers as "id;" each,
// the shared values but EXP_SHOW_COMMENT (SetConst, kind I), the table style, EXP_SHOW_COMMENT.
// The SPR_CONSTS rows wait for the next commit of the connection's transaction; when one of them
// fails, the transaction goes back to where the first was written and the error is thrown, so
// nothing of a failed write waits there (the workstation's own values stay written).
void WriteSprConstValues(const TSprConstValues& values, FbConnection* conn = nullptr);

// Deletes the stored layouts of every window and the table style (group "Forms"), at once.
void ResetFormSettings();
