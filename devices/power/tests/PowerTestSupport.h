// What the power unit's tests share: a database with the program's structure and a few
// controllers in SPR_EQUIP, the workstation settings, the unit's globals put back after each
// test, and what the start-up showed.
#pragma once

#include "FbTestDb.h"
#include "LogLines.h"
#include "devices/ControllerImports.h"
#include "devices/UTQWorkstation.h"
#include "fb/FbQuery.h"
#include "shell/UConsts.h"
#include "shell/UTQOperDB.h"

#include <gtest/gtest.h>

class PowerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = new FbTestDb(QStringLiteral("power.fdb"));
        db->loadStructure();
        // Ids 1 to 3: the demo's controllers; 4: an address above 255 and a factory number
        // above 65535 (the low bits are kept); 5: a controller that is not on the line.
        const struct {
            int id;
            const char* name;
            int address;
            int sn;
        } rows[] = {{1, "Контроллер зала «Лотос»", 1, 10001},
                    {2, "Контроллер кабинета «Лотос-1»", 2, 10002},
                    {3, "Контроллер сауны", 3, 10003},
                    {4, "Контроллер с адресом 257", 257, 70001},
                    {5, "Контроллер не на линии", 9, 10009}};
        for (const auto& r : rows) {
            FbQuery q(db->conn(), QStringLiteral("insert into SPR_EQUIP (ID_EQUIP, NAME, "
                                                 "ADDRESS, SN) values (:ID, :NAME, :A, :SN)"));
            q.setParam(QStringLiteral("ID"), r.id);
            q.setParam(QStringLiteral("NAME"), QString::fromUtf8(r.name));
            q.setParam(QStringLiteral("A"), r.address);
            q.setParam(QStringLiteral("SN"), r.sn);
            q.exec();
        }
        db->conn().defaultTransaction().commitRetaining();
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }
    void SetUp() override {
        SetMainBasa(&db->conn());
        ConvertExist = true;
        ConvertSpeed = 19200;
        ConverControlIds = {1, 2, 3};
        resetUnit();
        log.mark();
    }
    void TearDown() override {
        resetUnit();
        CtrlImports() = ControllerImports{};
        ConvertExist = false;
        ConvertSpeed = 0;
        ConverControlIds.clear();
        SetMainBasa(nullptr);
    }
    static void resetUnit() {
        KovanCtrls.clear();
        WorkstationCtrls.clear();
        CvtHandle = nullptr;
        CtrlEventHandler = nullptr;
        CtrlStatusPanel = nullptr;
        CtrlClock = nullptr;
    }
    // The start-up's panel and boxes, written down.
    ControllerStartUi ui() {
        return {[this](const QString& t) { statuses << t; },
                [this](const QString& t) { boxes << t; }, [this] { ++processed; }};
    }

    static inline FbTestDb* db = nullptr;
    LogLines log;
    QStringList statuses;
    QStringList boxes;
    int processed = 0;
};
