#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>

// The boxes an operation attached to the journal shows: what its caller gave, or else a box over
// the window with the window's caption (a message, an error, a Yes/No question whose default is
// No).
struct JournalBoxes {
    std::function<void(const QString&)> message;
    std::function<void(const QString&)> error;
    std::function<bool(const QString&)> ask;

    static JournalBoxes over(QWidget& w, JournalBoxes given) {
        if (!given.message)
            given.message = [&w](const QString& t) {
                QMessageBox::information(&w, w.windowTitle(), t);
            };
        if (!given.error)
            given.error = [&w](const QString& t) { QMessageBox::critical(&w, w.windowTitle(), t); };
        if (!given.ask)
            given.ask = [&w](const QString& t) {
                return QMessageBox::question(&w, w.windowTitle(), t,
                                             QMessageBox::Yes | QMessageBox::No,
                                             QMessageBox::No) == QMessageBox::Yes;
            };
        return given;
    }
};
