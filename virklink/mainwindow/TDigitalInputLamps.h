#pragma once
// A view of the sixteen digital inputs of a wave inserter (the "Wave Inserter" page). The test
// bench finds it among the main window's children and lights it for a lamp test.

#include <cstdint>

class TDigitalInputLamps {
public:
    // Lights lamp n when bit n of `word` is set.
    virtual void ShowDigitalInputs(uint16_t word) = 0;

protected:
    ~TDigitalInputLamps() = default;
};
