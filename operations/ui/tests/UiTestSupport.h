#pragma once

#include "FbTestDb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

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
