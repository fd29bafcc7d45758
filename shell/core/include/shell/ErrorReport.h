#pragma once

#include <QString>
#include <exception>
#include <functional>

// How an error reaches the user: one text per exception, and one runner for the handlers that
// must not let an exception out into the event loop. The core shows nothing itself; the caller
// hands in how the text is shown (a message box, a status line).

// The text the user sees for an exception: a database error's own text, otherwise what().
QString ErrorText(const std::exception& e);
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
