#pragma once

#include <QString>

// What SQL text holds that must be passed over as a whole: quoted text ('...' with '' inside),
// quoted names ("..."), line comments (-- to the end of the line) and block comments.
struct FbSqlSpan {
    enum Kind { None, Quoted, LineComment, BlockComment };
    Kind kind = None;
    qsizetype end = 0;         // index just past the span
    bool unterminated = false; // it ran to the end of the text without its closing mark
};

// The span that begins at text[i], or kind None when none begins there.
FbSqlSpan fbSqlSpanAt(const QString& text, qsizetype i);
