/*
 * Points the settings store and the BRINDOVA_DATA_DIR variable at a fresh temporary folder before
 * a test and resets both afterwards. A derived fixture that overrides SetUp or TearDown must call
 * the one here too.
 */
#pragma once

#include "registry/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Settings and application data of one test in a temporary folder, never the user's own.
class SettingsScope : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        SettingsStore::setFolder(tmp.filePath(QStringLiteral("config/Selvant")));
        qputenv("BRINDOVA_DATA_DIR", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
    }
    void TearDown() override {
        SettingsStore::setFolder({});
        qunsetenv("BRINDOVA_DATA_DIR");
    }
    QByteArray iniText() const {
        QFile f(SettingsStore::filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeIni(const QByteArray& text) const {
        // Opening a QFile does not create missing folders, so the path is made first.
        QDir().mkpath(SettingsStore::folder());
        QFile f(SettingsStore::filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QTemporaryDir tmp;
};
