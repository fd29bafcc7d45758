#pragma once

#include "FbTestDb.h"

#include <gtest/gtest.h>

// A test suite over one database with the program's structure, built before the suite's first
// test and dropped after its last. A suite that seeds rows calls SetUpTestSuite() of this class
// first from its own.
class FbSuiteDb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = new FbTestDb();
        db->loadStructure();
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }

    static inline FbTestDb* db = nullptr;
};
