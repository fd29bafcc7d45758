#pragma once

#include "registry/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each test gets a settings folder of its own, so nothing touches the user's real settings.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setFolder(dir.filePath(QStringLiteral("cfg")));
    }
    void TearDown() override { SettingsStore::setFolder({}); }

    QByteArray fileText() const {
        QFile f(SettingsStore::filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFileText(const QByteArray& text) const {
        QDir().mkpath(SettingsStore::folder());
        QFile f(SettingsStore::filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QTemporaryDir dir;
};
