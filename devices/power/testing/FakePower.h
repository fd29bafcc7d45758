#pragma once

#include "devices/PowerSwitch.h"

#include <QStringList>
#include <set>
#include <utility>

// The hall power of the tests: records every call as "on 3" or "off 3"; the addresses in
// `failing` refuse, and so do those in `elsewhere`, the controllers of another workstation,
// which this one does not serve.
class FakePower : public PowerSwitch {
public:
    bool PowerOn(int address) override { return call(QStringLiteral("on"), address); }
    bool PowerOff(int address) override { return call(QStringLiteral("off"), address); }
    bool Serves(int address) const override { return elsewhere.count(address) == 0; }
    QStringList calls;
    std::set<int> failing;
    std::set<int> elsewhere;
    // Takes the calls made so far.
    QStringList take() { return std::exchange(calls, {}); }

private:
    bool call(const QString& what, int address) {
        calls << QStringLiteral("%1 %2").arg(what).arg(address);
        return failing.count(address) == 0 && elsewhere.count(address) == 0;
    }
};
