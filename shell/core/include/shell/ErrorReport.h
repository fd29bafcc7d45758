#pragma once

#include <QString>
#include <exception>
#include <functional>

// How an error reaches the user: one text per exception, and one runner for the handlers that
// must not let an exception out into the event loop. The core shows nothing itself; the caller
// hands in how the text is shown (a message box, a status line).
//
// What a failure means is told in one place: the database's failures by their status codes
// (FbError, platform/fb), and a file of this machine that could not be written for want of space
// by the system's text of that error. Those the user can act on read in the program's words and
// what to do, with the engine's or the system's own text beneath them.

// The text the user sees for an exception: the program's words and what to do, each on a line,
// then the error's own text; for a failure the program does not word, its own text alone.
QString ErrorText(const std::exception& e);
// The program's words for the failure (the first line of ErrorText), empty when it has none.
QString ErrorMessage(const std::exception& e);
// The error's own text: the engine's or the system's, as it came (the details of a box).
QString ErrorDetails(const std::exception& e);
// The class of an exception as the user is told it ("FbError").
QString ErrorClassName(const std::exception& e);
// The class and the text together, as the log and the error lines give them:
// "<class> ошибка с сообщением : <text>".
QString ErrorClassText(const std::exception& e);
// The text for something thrown that is no std::exception.
inline constexpr const char* kUnknownErrorText = "Неизвестная ошибка";

using ErrorShow = std::function<void(const QString& text)>;

// Runs the action and catches whatever it throws: the error is written to the log with kind 'E'
// as "<context>: <text>" (the text alone when there is no context) and the text is handed to
// show, when one is given. True when the action ran to its end.
bool RunGuarded(const std::function<void()>& action, const QString& context = {},
                const ErrorShow& show = {});

// Runs before every guarded action that is not part of another one (on the thread that set it):
// the data module attaches again there when its connection was lost, so that an action starts
// on a connection made anew rather than on one known to be gone, and never in the middle of
// another action. Whatever it throws is logged. Empty: nothing runs.
void SetGuardedActionStart(std::function<void()> start);
// True while a guarded action runs on this thread (the modal dialogs it opens included).
bool GuardedActionRunning();
