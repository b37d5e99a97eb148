#include "app/linesequence.h"

QList<LineStep> LineSequence::pulse(unsigned which, unsigned outputsNow, int ms) {
    which &= ModemLine::Outputs;
    return {{LineStep::Lines, which, ~outputsNow & which, ms},
            {LineStep::Lines, which, outputsNow & which, 0}};
}

QList<LineStep> LineSequence::resetBoard() {
    const unsigned both = ModemLine::Dtr | ModemLine::Rts;
    // The release moves RTS alone (DTR is already off), so GPIO0 is high as EN rises and the
    // chip starts its own program, not the boot loader.
    return {{LineStep::Lines, both, ModemLine::Rts, kResetHoldMs}, {LineStep::Lines, both, 0, 0}};
}

QList<LineStep> LineSequence::breakFor(int ms) {
    return {{LineStep::Break, 0, 1, ms}, {LineStep::Break, 0, 0, 0}};
}
