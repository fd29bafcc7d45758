#pragma once

#include "FbTestDb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Answers the next message box with the given button, keeping its text when asked.
inline void answer(QMessageBox::StandardButton button, QString* text = nullptr) {
    QTimer::singleShot(0, [button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (text)
            *text = box->text();
        box->button(button)->click();
    });
}

// A scratch database with the program's structure and the demo data.
inline std::unique_ptr<FbTestDb> demoDb() {
    auto db = std::make_unique<FbTestDb>(QStringLiteral("demo.fdb"));
    db->loadStructure();
    db->runScriptFile(QStringLiteral(BRINDOVA_SOURCE_DIR "/db/demo.sql"));
    db->conn().defaultTransaction().commitRetaining();
    return db;
}

// Shows a card as the list would, lets the test fill it in and presses OK (true) or Cancel.
template <class Card, class Fill> bool playCard(Card& card, const Fill& fill) {
    card.show();
    const bool ok = fill ? fill(card) : true;
    ok ? card.accept() : card.reject();
    return card.result() == QDialog::Accepted;
}

// Runs an action and answers the modal windows that come up meanwhile, one step each in turn;
// a window beyond the steps is closed. Returns what each window was: a box's text, else the
// window's title.
inline QStringList modalsAnswered(const std::function<void()>& action,
                                  std::vector<std::function<void(QWidget*)>> steps = {}) {
    QStringList seen;
    QPointer<QWidget> handled;
    size_t next = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == handled || !w->isVisible())
            return;
        handled = w;
        auto* box = qobject_cast<QMessageBox*>(w);
        seen << (box ? box->text() : w->windowTitle());
        if (next < steps.size())
            steps[next++](w);
        else
            w->close();
    });
    watch.start(1);
    action();
    return seen;
}

// A step of modalsAnswered: presses the button of a message box.
inline std::function<void(QWidget*)> pressBox(QMessageBox::StandardButton button) {
    return [button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        box->button(button)->click();
    };
}
