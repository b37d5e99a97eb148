#pragma once

// LineSequence: the timed steps of the line bar's Pulse, Reset board and Break as plain values,
// so what each does to the lines can be read and tested without a device or a timer. A step
// sets the outputs in `mask` to their bits in `state` (or starts or ends a BREAK), then waits
// `waitMs` before the next step. Every sequence leaves the line in a settled state at its end.

#include "port/controllines.h"

#include <QList>

struct LineStep {
    enum Kind { Lines, Break };
    Kind kind = Lines;
    unsigned mask = 0;  // Lines: the ModemLine outputs the step sets
    unsigned state = 0; // Lines: their new bits; Break: non-zero starts it, zero ends it
    int waitMs = 0;     // how long the step holds before the next one

    bool operator==(const LineStep&) const = default;
};

class LineSequence {
public:
    // Flips the outputs in `which` (DTR, RTS or both) for `ms` and then puts them back as
    // `outputsNow` had them: with the lines up, as they are after a connect, a drop.
    static QList<LineStep> pulse(unsigned which, unsigned outputsNow, int ms);
    // The usual ESP32/ESP8266 auto-reset wiring (two transistors, RTS to EN, DTR to GPIO0):
    // DTR off and RTS on hold EN low (the chip in reset) for kResetHoldMs; then both are
    // released (off), EN rises with GPIO0 high, and the chip starts its own program.
    static QList<LineStep> resetBoard();
    // A BREAK held for `ms`.
    static QList<LineStep> breakFor(int ms);

    static constexpr int kResetHoldMs = 100;
};
