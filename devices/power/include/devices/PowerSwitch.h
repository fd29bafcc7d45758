#pragma once

// Switches the power output of the controller at a bus address on or off; true when the
// controller took the command (address 0, equipment without a controller, always succeeds).
// Session control and the halls list take it, so that their tests can switch a fake.
class PowerSwitch {
public:
    virtual ~PowerSwitch() = default;
    virtual bool PowerOn(int address) = 0;
    virtual bool PowerOff(int address) = 0;
    // Whether the controller at the address is one this workstation serves (address 0 always
    // is): only such a controller can be switched from here. A switch that cannot tell says
    // yes, and its calls decide.
    virtual bool Serves(int address) const {
        (void)address;
        return true;
    }
};
