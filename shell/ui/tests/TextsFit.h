/*
 * Makes a window's test fail when a text is cut off, comparing widths with size hints and tabs
 * with their bar.
 */
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QTabBar>
#include <QWidget>
#include <gtest/gtest.h>

// Widgets with one-line texts must show them whole, page titles too.
inline void expectTextsFit(QWidget* w) {
    for (auto* l : w->findChildren<QLabel*>()) {
        // Wrapped labels may be narrower than their hint, and hidden ones may not be laid out yet.
        if (!l->wordWrap() && l->isVisible()) {
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        }
    }
    for (auto* b : w->findChildren<QAbstractButton*>()) {
        if (b->isVisible()) {
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
    }
    for (auto* t : w->findChildren<QTabBar*>()) {
        for (int i = 0; i < t->count(); ++i)
            EXPECT_TRUE(t->rect().contains(t->tabRect(i))) << t->tabText(i).toStdString();
    }
}
